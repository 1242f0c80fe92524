/*
 * Builds and runs the frameless settings window, whose controls edit the recorder's setup live. A
 * change in a control goes through publishSetup(), which writes the values of the controls into
 * the recorder, so the window keeps no pending copy of its own. showSetup() carries values the
 * other way, and fillInputs() rebuilds the input list and publishes the outcome. For that reason
 * apply() just has the recorder's setup saved, and cancel() just hides. The level optimizer
 * borrows the capture device from the recorder and must hand it back before its result is taken
 * over.
 */
#include "ui/SettingsWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <exception>

#include "Product.h"
#include "files/AppFolder.h"
#include "files/Folders.h"
#include "present/Look.h"
#include "present/SettingsText.h"
#include "ui/Accessible.h"
#include "ui/InputList.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/StartupHint.h"
#include "ui/WindowActivation.h"
#include "ui/WindowPlacement.h"

namespace vantrel::ui {

namespace {

const QString& Title = ApplicationTitle;
// The controls and painted parts sit at fixed pixel positions within this 348 by 508 area, so a
// new size means moving them as well.
constexpr int FormWidth = 348;
constexpr int FormHeight = 508;

using present::Accent;
using present::Ink;
const QColor AccentDark(52, 58, 120);

QFont sansFont(int pointSize, bool bold = false) {
    QFont font = present::dialogFace();
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// A configured address wins; an empty one falls back to a page in the data folder. Folder and page
// are joined with nothing between them, so the folder has to end in a slash: "/x/" and
// "help/about.html" give "/x/help/about.html".
QString urlOrHelpPage(const char* url, const char* page) {
    const QString configured = QString::fromUtf8(url);
    if (!configured.isEmpty()) return configured;
    return QString::fromStdString(files::currentFolders().data) + QString::fromUtf8(page);
}

bool isEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// A picture control acting as a button: a face drawn in code with a word on it.
class PictureButton : public QAbstractButton {
public:
    PictureButton(const QString& word, QWidget* parent) : QAbstractButton(parent) {
        setText(word);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Has Qt repaint the button when the pointer enters or leaves, which paintEvent() relies
        // on to show the lighter face.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Adds Return and the keypad's Enter as ways to press the button; other keys, Space among
    // them, are left to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        if (isEnter(*event)) return click();
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the outline onto pixel centres so that the 1 pixel pen stays sharp and inside the
        // widget: a 74 by 30 button gets a face from 0.5 to 73.5 across and 0.5 to 29.5 down.
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        const bool hot = underMouse();
        fill.setColorAt(0, hot ? QColor(236, 238, 255) : QColor(250, 250, 255));
        fill.setColorAt(1, isDown() ? Accent.darker(115) : (hot ? Accent.lighter(115) : Accent));
        p.setPen(QPen(AccentDark, 1));
        p.setBrush(fill);
        p.drawRoundedRect(face, 6, 6);
        p.setPen(isDown() ? Qt::white : AccentDark);
        p.setFont(sansFont(9, true));
        p.drawText(rect(), Qt::AlignCenter, text());
        // The dotted ring lies 3 pixels inside the face. It is needed because the button paints
        // itself completely, so no style draws a focus mark for it.
        if (hasFocus()) {
            p.setPen(QPen(AccentDark, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(face.adjusted(3, 3, -3, -3), 4, 4);
        }
    }
};

// The help picture: a round badge with a question mark.
QPixmap helpPicture() {
    QPixmap pixmap(36, 36);
    // A new pixmap has undefined contents; without this fill the corners around the badge could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(13, 12), 22);
    fill.setColorAt(0, Accent.lighter(140));
    fill.setColorAt(1, AccentDark);
    p.setPen(QPen(AccentDark.darker(120), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 31, 31));
    p.setPen(Qt::white);
    QFont font = sansFont(16, true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

// The label hands out its font read-only, so a copy is changed and set back.
void setUnderline(QLabel* label, bool on) {
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
}

// The new tooltip at once at the pointer, so that it follows a drag.
void showTip(QSlider* slider, const QString& tip) {
    slider->setToolTip(tip);
    // Hidden first because showText() leaves a tip where it is when the text has not changed.
    QToolTip::hideText();
    QToolTip::showText(QCursor::pos(), tip, slider);
}

// The row of one section, measured from top: the heading takes 18 pixels, the rule lies at top +
// 19.5 and the help line starts at top + 22. For top 168 that is a heading from 168 to 186, a rule
// at 187.5 and help from 190 to 206, just above the slider at 208. The controls do not follow top,
// so they have to be moved by hand with it.
struct Section {
    int top;
    const char* heading;
    const char* help;
};
// Headings and help lines above their controls.
constexpr Section Sections[] = {
    {92, "Input Channels", "The sound card input that a recording listens to."},
    {168, "Sound Quality", "Higher rates sound better and take more disk."},
    {252, "Input Volume", "The input level; Optimize... finds one that does not clip."},
    {338, "About", ""},
};

}  // namespace

SettingsWindow::SettingsWindow(recording::Recorder& recorder, settings::SettingsStore& settings,
                               NoticePopup& notices, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      recorder_(recorder),
      settings_(settings),
      notices_(notices) {
    setWindowTitle(Title);
    setFont(sansFont(8));
    setFixedSize(FormWidth, FormHeight);
    // The controls hold their own defaults after this, not the recorder's values; showSetup() has
    // to be called to bring those in.
    buildControls();
    placeAtBottomRight(this);
}

// Creates the controls as children of the window, which deletes them with itself, and connects
// them last. The order of the Sections table matters here, since the accessible names are taken
// from it by index.
void SettingsWindow::buildControls() {
    std::vector<QLabel*> headings;
    for (const Section& s : Sections) {
        auto* heading = new QLabel(QString::fromUtf8(s.heading), this);
        headings.push_back(heading);
        heading->setGeometry(16, s.top, 300, 18);
        heading->setFont(sansFont(10, true));
        QPalette dark = heading->palette();
        dark.setColor(QPalette::WindowText, AccentDark);
        heading->setPalette(dark);
        markHeading(heading);
        // A section with an empty help text, such as About, gets a heading but no second label.
        if (*s.help == 0) continue;
        auto* help = new QLabel(QString::fromUtf8(s.help), this);
        // Starting at 18 with a width of 314, the line ends at 332, the same right margin as the
        // rules drawn in paintEvent().
        help->setGeometry(18, s.top + 22, FormWidth - 34, 16);
        QPalette ink = help->palette();
        ink.setColor(QPalette::WindowText, Ink);
        help->setPalette(ink);
    }

    inputs_ = new QComboBox(this);
    inputs_->setGeometry(23, 131, 162, 21);
    QPalette grey = inputs_->palette();
    // Both roles are set because it depends on the style which of them draws the text of a closed
    // list. The same palette serves the Optimize button below.
    grey.setColor(QPalette::Text, Qt::darkGray);
    grey.setColor(QPalette::ButtonText, Qt::darkGray);
    inputs_->setPalette(grey);

    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setGeometry(16, 208, 177, 41);
    quality_->setRange(PresetFirst, PresetLast);
    quality_->setSingleStep(1);
    // Qt's default page step is 10; with 1, Page Up or a click beside the handle moves by a single
    // preset.
    quality_->setPageStep(1);
    quality_->setTickPosition(QSlider::TicksBelow);
    quality_->setTickInterval(1);

    stereo_ = new QCheckBox(QStringLiteral("Stereo"), this);
    stereo_->setGeometry(204, 215, 73, 17);
    vbr_ = new QCheckBox(QStringLiteral("VBR"), this);
    vbr_->setGeometry(272, 215, 49, 17);

    level_ = new QSlider(Qt::Horizontal, this);
    level_->setGeometry(16, 292, 177, 33);
    level_->setRange(LevelMin, LevelMax);
    level_->setSingleStep(1);
    level_->setPageStep(1);

    optimize_ = new QPushButton(QStringLiteral("Optimize..."), this);
    optimize_->setGeometry(204, 294, 106, 25);
    optimize_->setFlat(true);
    optimize_->setCursor(Qt::PointingHandCursor);
    optimize_->setPalette(grey);

    // Not kept as a member, since nothing changes it later; the window owns it as its parent.
    auto* version = new QLabel(
        QStringLiteral("%1 v%2").arg(QLatin1String(ProductTitle), QLatin1String(ProductVersion)),
        this);
    version->move(42, 374);
    version->adjustSize();

    support_ = new QLabel(QStringLiteral("Getting Support"), this);
    support_->move(42, 396);
    website_ = new QLabel(QStringLiteral("Visit Our Web Site"), this);
    website_->move(42, 414);
    help_ = new QLabel(this);
    help_->setGeometry(272, 372, 36, 36);
    help_->setPixmap(helpPicture());
    // A QLabel has no clicked signal, so clicks, keys and focus changes of these three are picked
    // up in eventFilter(). The focus policy is what lets the Tab key reach them.
    for (QLabel* link : {support_, website_, help_}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::TabFocus);
        link->installEventFilter(this);
    }
    // Without a role of its own the picture would be announced as a plain label.
    setAccessibleRole(help_, QAccessible::Button);
    help_->setAccessibleName(QStringLiteral("Help"));
    for (QLabel* link : {support_, website_}) {
        setAccessibleRole(link, QAccessible::Link);
        link->setAccessibleName(link->text());
        QPalette blue = link->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(blue);
        // Shrinks the label to its words, so that the pointing hand and the clicks do not reach
        // into the empty space beside them.
        link->adjustSize();
    }

    apply_ = new PictureButton(QStringLiteral("Apply"), this);
    apply_->setGeometry(132, 462, 74, 30);
    cancel_ = new PictureButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(241, 462, 74, 30);

    // Names by role, for tests and accessibility tools.
    for (auto [widget, name] :
         std::initializer_list<std::pair<QWidget*, const char*>>{{inputs_, "inputs"},
                                                                 {quality_, "quality"},
                                                                 {stereo_, "stereo"},
                                                                 {vbr_, "vbr"},
                                                                 {level_, "level"},
                                                                 {optimize_, "optimize"},
                                                                 {version, "version"},
                                                                 {support_, "support"},
                                                                 {website_, "website"},
                                                                 {help_, "help"},
                                                                 {apply_, "apply"},
                                                                 {cancel_, "cancel"}})
        widget->setObjectName(QLatin1String(name));

    // setTabOrder() places the second widget directly after the first, so the pairs must be given
    // from the front of the chain to its end. A new control needs a pair on both sides of it.
    setTabOrder(inputs_, quality_);
    setTabOrder(quality_, stereo_);
    setTabOrder(stereo_, vbr_);
    setTabOrder(vbr_, level_);
    setTabOrder(level_, optimize_);
    setTabOrder(optimize_, support_);
    setTabOrder(support_, website_);
    setTabOrder(website_, help_);
    setTabOrder(help_, apply_);
    setTabOrder(apply_, cancel_);

    // Named by the headings above them (a list by the label tied to it: the
    // name screen readers get is its value); the help line says what the list
    // is for, the sliders' descriptions what their value means.
    headings[0]->setBuddy(inputs_);
    inputs_->setAccessibleName(QString::fromUtf8(Sections[0].heading));
    inputs_->setAccessibleDescription(QString::fromUtf8(Sections[0].help));
    quality_->setAccessibleName(QString::fromUtf8(Sections[1].heading));
    level_->setAccessibleName(QString::fromUtf8(Sections[2].heading));
    describeSliders();

    // Connected after the ranges and names are set: from here on a changed value is written to the
    // recorder, and a slider moved by setRange() before that must not overwrite the setup with
    // defaults.
    connect(inputs_, &QComboBox::currentIndexChanged, this, [this] { publishSetup(); });
    connect(stereo_, &QCheckBox::toggled, this, [this] { publishSetup(); });
    connect(vbr_, &QCheckBox::toggled, this, [this] { publishSetup(); });
    connect(quality_, &QSlider::valueChanged, this, [this] { qualityChanged(); });
    connect(level_, &QSlider::valueChanged, this, [this] { levelChanged(); });
    connect(optimize_, &QPushButton::clicked, this, [this] { optimizeLevel(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { apply(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
}

// Works from a copy of the setup, and has to: fillInputs() and the setters below publish the
// controls while some of them still show old values, so for a moment the recorder holds a mixture.
// Reading the recorder again halfway would pick up that mixture.
void SettingsWindow::showSetup() {
    const recording::RecordingSetup setup = recorder_.setup();
    // An input without a place is missing: it stays the choice, listed as
    // missing, and is recorded again once it is back.
    fillInputs(setup.inputId,
               setup.inputPlace < 0 ? QString::fromStdString(setup.inputName) : QString());
    quality_->setValue(setup.quality);
    level_->setValue(setup.level);
    stereo_->setChecked(setup.stereo);
    vbr_->setChecked(setup.vbr);
    // Set here because qualityChanged() and levelChanged() leave the tooltips alone while the
    // window is hidden. The value is read back from the slider, which may have clamped it to its
    // range.
    quality_->setToolTip(present::withLineBreaks(present::startupQualityTip(quality_->value())));
    level_->setToolTip(present::volumeTip(level_->value()));
    describeSliders();
    // What goes back is what the controls show, so a quality or level outside its slider's range
    // reaches the recorder as the nearest allowed value.
    publishSetup();
}

void SettingsWindow::fillInputs(const std::string& selectId, const QString& missingName) {
    // An input that went away keeps its name in the list.
    const QString name = selectId == selectedInputId() ? selectedInputName(*inputs_) : missingName;
    // Emptying and refilling the list changes its index along the way, and each change would
    // publish a half-built choice. The signals are held back and the result is published once by
    // hand. The name above must be read before the refill, which replaces the entry it comes from.
    const QSignalBlocker quiet(inputs_);
    fillInputList(*inputs_, recorder_.inputs(), selectId, name);
    publishSetup();
}

// The ui:: is needed: inside the class the plain name finds this method, which takes no list.
std::string SettingsWindow::selectedInputId() const { return ui::selectedInputId(*inputs_); }

void SettingsWindow::publishSetup() {
    // Starts from the recorder's present setup, so that a field without a control here keeps its
    // value. The place written below is the list index, for example 2 for the third input, or -1
    // for a missing input, which showSetup() reads back as missing.
    recording::RecordingSetup setup = recorder_.setup();
    setup.inputId = selectedInputId();
    setup.inputName = selectedInputName(*inputs_).toStdString();
    // A missing input has no place of its own in the list.
    setup.inputPlace = selectedInputMissing(*inputs_) ? -1 : inputs_->currentIndex();
    setup.quality = quality_->value();
    setup.level = level_->value();
    setup.stereo = stereo_->isChecked();
    setup.vbr = vbr_->isChecked();
    recorder_.setSetup(setup);
}

// show() does not bring back a minimized window, hence showNormal() first. A window that is
// already visible gets no showEvent() from show(), so the keyboard is taken here as well.
void SettingsWindow::present() {
    if (isMinimized()) showNormal();
    show();
    takeKeyboard(*this);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when the window is restored;
    // the list and the focus are then left as they were.
    if (event->spontaneous()) return;
    // Inputs that came or went since the list was last read.
    if (!recorder_.recordingInProgress()) fillInputs(selectedInputId());
    quality_->setFocus();
    takeKeyboard(*this);
}

// Closing takes two steps: without closeAllowed_ the request is refused and passed on as
// closeRequested(), and after allowClose() it is accepted. Cancel and Escape do not come through
// here, since they hide the window instead of closing it.
void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) return event->accept();
    // Closing the window is leaving the program, through the save window
    // when a recording runs.
    event->ignore();
    emit closeRequested();
}

// Paints from back to front: body, banner, rules, button strip, and the frame last, because the
// fills before it reach to the window's edges and would cover it.
void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient body(0, 0, 0, FormHeight);
    body.setColorAt(0, QColor(246, 247, 252));
    body.setColorAt(1, QColor(226, 229, 242));
    p.fillRect(rect(), body);

    // Banner.
    QLinearGradient banner(0, 0, FormWidth, 0);
    banner.setColorAt(0, AccentDark);
    banner.setColorAt(1, Accent);
    p.fillRect(QRect(0, 0, FormWidth, 72), banner);
    p.setPen(Qt::white);
    p.setFont(sansFont(18, true));
    p.drawText(QRect(20, 10, FormWidth - 40, 32), Qt::AlignLeft | Qt::AlignVCenter, Title);
    p.setFont(sansFont(8));
    p.drawText(QRect(22, 42, FormWidth - 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Records what your sound card hears, straight to MP3."));

    // The rules under the headings.
    p.setPen(QPen(Accent, 1));
    // The half pixel puts the 1 pixel line exactly on a pixel row: for top 92 it lies at 111.5 and
    // fills row 111, between the heading and the help line at 114.
    for (const Section& s : Sections)
        p.drawLine(QPointF(16, s.top + 19.5), QPointF(FormWidth - 16, s.top + 19.5));

    // Button strip and frame, since the window has no border of its own.
    p.fillRect(QRect(0, 448, FormWidth, FormHeight - 448), QColor(214, 218, 238));
    p.setPen(QPen(Accent, 1));
    // Fills row 447, directly above the strip that begins at 448.
    p.drawLine(QPointF(0, 447.5), QPointF(FormWidth, 447.5));
    p.setPen(QPen(AccentDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Sees the events of the three labels before they do. Mouse and focus events are passed on after
// their effect here, and a key that opens a link is swallowed.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    const bool link = label == support_ || label == website_;
    // Underlined while under the mouse or holding the focus; the help
    // picture is framed while it holds the focus.
    switch (event->type()) {
        case QEvent::Enter:
            if (link) setUnderline(label, true);
            break;
        case QEvent::Leave:
            if (link) setUnderline(label, label->hasFocus());
            break;
        case QEvent::FocusIn:
            if (link) setUnderline(label, true);
            if (label == help_) help_->setFrameShape(QFrame::Box);
            break;
        case QEvent::FocusOut:
            if (link) setUnderline(label, label->underMouse());
            if (label == help_) help_->setFrameShape(QFrame::NoFrame);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) openLink(label);
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Other keys go on to the label and, as it ignores them, to the window: Escape on a
            // link still reaches keyPressEvent() and cancels.
            if (!isEnter(*key) && key->key() != Qt::Key_Space) break;
            openLink(label);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::openLink(const QLabel* label) {
    if (label == support_)
        LinkOpener::open(urlOrHelpPage(VANTREL_SUPPORT_URL, "help/support.html"));
    if (label == website_) LinkOpener::open(urlOrHelpPage(VANTREL_WEBSITE_URL, "help/about.html"));
    // Help is not opened here; whoever is connected to the signal does that.
    if (label == help_) emit helpRequested();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape together with a modifier such as Shift is not taken as cancel and goes to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return cancel();
    QWidget::keyPressEvent(event);
}

// Saves the recorder's setup rather than reading the controls, which comes to the same because
// changes are published as they happen. If saving fails, the window stays open with its values, so
// Apply can be tried again.
void SettingsWindow::apply() {
    const recording::RecordingSetup setup = recorder_.setup();
    QString error;
    if (!settings_.apply(setup, &error)) {
        Prompt::error(this, error);
        return;
    }
    hide();
    const QString channel = inputs_->currentIndex() < 0 ? QString() : inputs_->currentText();
    notices_.showNotice(
        present::applySummary(channel, setup.quality, setup.vbr, setup.level, setup.stereo),
        QString());
}

// Nothing is put back: values changed in the window were already published and stay in force in
// the recorder, though this does not have them saved.
void SettingsWindow::cancel() { hide(); }

// The descriptions are fixed texts made from the present values, so this has to run again after a
// slider moves.
void SettingsWindow::describeSliders() {
    quality_->setAccessibleDescription(present::qualityMeaning(quality_->value()));
    level_->setAccessibleDescription(present::volumeTip(level_->value()));
}

void SettingsWindow::qualityChanged() {
    publishSetup();
    describeSliders();
    // Values set while hidden (start-up) leave the start-up tooltips alone.
    if (isVisible())
        showTip(quality_, present::withLineBreaks(present::qualityChangeTip(quality_->value())));
}

// Publishing and the description do not depend on the window being visible; the tooltip does, as
// it would otherwise pop up at the pointer with no window there.
void SettingsWindow::levelChanged() {
    publishSetup();
    describeSliders();
    if (isVisible()) showTip(level_, present::volumeTip(level_->value()));
}

void SettingsWindow::optimizeLevel() {
    // The wizard holds the capture device while it runs: the recorder
    // refuses to record meanwhile.
    std::unique_ptr<recording::LevelProbe> probe = recorder_.lendDevice();
    // No probe means that the recorder did not lend the device, and the wizard is not started.
    if (!probe) return;
    const OptimizerResult result =
        runLevelOptimizer(*probe, this, selectedInputId(), settings_.hidesWizardWelcome());
    // The wizard could not open the device and said so.
    if (result.ended) return emit deviceLost(QString());
    // Ownership of the probe goes back to the recorder here, so it must not be used afterwards.
    // The wizard's result is taken over only once this has worked.
    if (!recorder_.takeDeviceBack(std::move(probe)))
        return emit deviceLost(QStringLiteral("Can not re-initiate defualt recording device."));
    // Nothing picked there (the input chosen here is missing): the choice stays.
    fillInputs(result.inputId.empty() ? selectedInputId() : result.inputId);
    // A changed level runs levelChanged(), which publishes it; an unchanged one gives no signal
    // and needs none.
    level_->setValue(result.level);
    settings_.setHideWizardWelcome(result.hideWizardWelcome);
}

}  // namespace vantrel::ui
