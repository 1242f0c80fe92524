/*
 * Builds a three-page level wizard on a fixed-size dialog and ties it to the LevelProbe it is
 * handed. The constructor lays out the welcome, listening and decision pages, connects the signals
 * and opens the device; when that fails it stops before the pages start. Showing the listening
 * page opens the probe and listens to the picked input, the probe's signals move the gauges, and
 * leaving the page stops it. The optimizer gauge's value then goes to the last page's slider, and
 * choice() reads the result from the controls.
 */
#include "ui/LevelWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <cmath>

#include "Product.h"
#include "present/Look.h"
#include "present/SettingsText.h"
#include "ui/Accessible.h"
#include "ui/DeviceOpening.h"
#include "ui/InputList.h"
#include "ui/Prompt.h"
#include "ui/WizardPages.h"

namespace vantrel::ui {

namespace {

constexpr int StartLevel = recording::LevelProbe::StartLevel;
constexpr int BannerWidth = 140;

const QString ListenCaption = QLatin1String(ProductTitle);
const QString SetupCaption = QStringLiteral("Error");

// The strip down the left edge of every page.
QPixmap makeBanner(int height) {
    QPixmap banner(BannerWidth, height);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, height);
    face.setColorAt(0.0, QColor(40, 56, 120));
    face.setColorAt(1.0, QColor(128, 128, 255));
    p.fillRect(banner.rect(), face);
    // A sound wave fading towards the bottom.
    for (int line = 0; line < 4; ++line) {
        QPainterPath wave;
        const double top = 150.0 + line * 22.0;
        wave.moveTo(0, top);
        for (int x = 0; x <= BannerWidth; x += 4)
            wave.lineTo(x, top + std::sin((x + line * 17) / 14.0) * (18 - line * 3));
        p.setPen(QPen(QColor(255, 255, 255, 150 - line * 30), 2));
        p.drawPath(wave);
    }
    p.setFont(present::withPixelSize(present::titleFace(), 22, true));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 24, BannerWidth, 30), Qt::AlignCenter, QStringLiteral("Vantrel"));
    p.setFont(present::withPixelSize(present::titleFace(), 13));
    p.drawText(QRect(0, 54, BannerWidth, 20), Qt::AlignCenter, QStringLiteral("2004"));
    // The return may move the pixmap before p's destructor runs, so painting ends here.
    p.end();
    return banner;
}

// The faint picture at the bottom right of pages 1 and 3.
QPixmap makeBackground() {
    QPixmap picture(136, 134);
    // A new QPixmap has undefined content until it is filled.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    for (int ring = 0; ring < 5; ++ring) {
        p.setPen(QPen(QColor(128, 128, 255, 70 - ring * 10), 3));
        const int r = 20 + ring * 22;
        // Angles are in sixteenths of a degree: from 12 o'clock a quarter turn to 9 o'clock. The
        // circles are centred on the bottom right corner, so only this quarter lies in the
        // picture; the radii run from 20 to 108.
        p.drawArc(QRect(136 - r, 134 - r, 2 * r, 2 * r), 90 * 16, 90 * 16);
    }
    p.end();
    return picture;
}

// A line of text whose baseline falls at `baseline`.
QLabel* addLine(QWidget* page, const QString& text, const QFont& font, int left, int baseline) {
    auto* label = new QLabel(page);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // The face behind is painted white, so the text colour must not follow the palette, which may
    // be light.
    label->setStyleSheet(QStringLiteral("color: black;"));
    label->adjustSize();
    // A label is placed by its top edge: with an ascent of 11, a baseline at 20 puts the top at 9.
    label->move(left, baseline - QFontMetrics(font).ascent());
    return label;
}

// A page's white face with the banner, and the header where the page has one:
// its title a heading that screen readers find.
class PageFace : public QWidget {
public:
    PageFace(QPixmap banner, const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent), banner_(banner), header_(!title.isEmpty()) {
        // A page with an empty title has no header, and paintEvent() then leaves out the dividing
        // line too.
        if (!header_) return;
        QFont bold = font();
        bold.setBold(true);
        markHeading(addLine(this, title, bold, BannerWidth + 12, 20));
        addLine(this, subtitle, font(), BannerWidth + 24, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawPixmap(0, 0, banner_);
        if (!header_) return;
        p.setPen(QColor(160, 160, 160));
        p.drawLine(BannerWidth, 50, width(), 50);
    }

private:
    QPixmap banner_;
    bool header_;
};

QLabel* addText(QWidget* page, const QString& text, int left, int top) {
    auto* label = new QLabel(page);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->move(left, top);
    // No layout manages the page, so the label has to take the size of its text itself.
    label->adjustSize();
    return label;
}

QLabel* addHeading(QWidget* page, const QString& text, int left, int top) {
    QLabel* label = addText(page, text, left, top);
    QFont heading = label->font();
    heading.setBold(true);
    heading.setPointSize(heading.pointSize() + 3);
    label->setFont(heading);
    label->setStyleSheet(QStringLiteral("color: rgb(40, 56, 120);"));
    // addText() measured the text in the smaller, lighter font; without a second measuring the
    // heading would be cut off.
    label->adjustSize();
    markHeading(label);
    return label;
}

void addInfo(QWidget* page, const QString& text, int left, int top) {
    auto* icon = new QLabel(page);
    icon->setPixmap(page->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    // The icon takes the 24 pixels left of the text: for text at 184 it starts at 160.
    icon->setGeometry(left - 24, top, 16, 16);
    addText(page, text, left, top);
}

QProgressBar* makeBar(QWidget* parent, const QRect& place, int maximum, const QString& chunkColor,
                      bool textVisible) {
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(place);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(textVisible);
    bar->setAlignment(Qt::AlignCenter);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: white; "
                                      "color: black; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(chunkColor));
    return bar;
}

QPushButton* makeButton(QWidget* parent, const QString& text, QStyle::StandardPixmap picture,
                        const QRect& place) {
    auto* button = new QPushButton(parent->style()->standardIcon(picture), text, parent);
    button->setIconSize(QSize(12, 12));
    button->setGeometry(place);
    // In a QDialog an auto-default button with the focus answers Enter, which could turn a page by
    // accident.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

LevelWizard::LevelWizard(recording::LevelProbe& probe, QWidget* parent,
                         const std::optional<WizardChoice>& handedIn)
    : QDialog(parent), probe_(probe) {
    setWindowTitle(QStringLiteral("Vantrel"));
    // CustomizeWindowHint drops the default title bar buttons, so only those named here are asked
    // for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont face = present::dialogFace();
    face.setPointSize(8);
    // Where the narrow original face is missing, a condensed one keeps the lines inside the page.
    face.setStretch(QFont::SemiCondensed);
    setFont(face);
    // Controls are placed by fixed coordinates that count on this size; the pages and the banner
    // repeat its 307 height, so they change together.
    setFixedSize(445, 307);
    move(200, 105);

    pages_ = new WizardPages(this);
    pages_->setGeometry(0, 0, 445, 307);

    // Pages 2 and 3 share page 1's banner; background1 shows background's picture.
    const QPixmap banner = makeBanner(307);

    // Page 1.
    auto* welcomePage = new PageFace(banner, QStringLiteral("Vantrel Sound Optimizer"),
                                     QStringLiteral("This is a simple 2-step wizard"), pages_);
    auto* background = new QLabel(welcomePage);
    background->setGeometry(308, 132, 136, 134);
    background->setPixmap(makeBackground());
    addHeading(welcomePage, QStringLiteral("Why this wizard?"), 160, 64);
    addText(welcomePage,
            QStringLiteral("People using other recorder software often end up with\r\nbadly "
                           "distorted resulting sound because of mismatched\r\ninput and "
                           "recording sound levels."),
            160, 92);
    addText(welcomePage,
            QStringLiteral("Vantrel's sophisticated smart-detect technology\r\nwill help you to "
                           "determine the ideal recording level, \r\nwhich will ensure the best "
                           "resulting sound quality."),
            160, 140);
    // A child of the page, so it comes and goes with it; Back, Next and Finish belong to the
    // dialog and are shown or hidden by the page handlers.
    startButton_ = makeButton(welcomePage, QStringLiteral("Start the Wizard"), QStyle::SP_MediaPlay,
                              QRect(264, 192, 157, 25));
    addInfo(welcomePage,
            QStringLiteral("It is also recommended that you run this wizard each\r\ntime you "
                           "change the recording input channel."),
            184, 232);

    // Page 2.
    auto* optimizePage = new PageFace(banner, QString(), QString(), pages_);
    addHeading(optimizePage, QStringLiteral("Smart Volume Optimization"), 168, 8);
    addText(optimizePage,
            QStringLiteral("1. Pick the right recording channel.\r\n2. Play audio file, speak into "
                           "the microphone or turn on\r\nthe connected input sound source.\r\n3. "
                           "Optimization starts automatically."),
            168, 32);
    auto* groupBox1 = new QGroupBox(QStringLiteral("Recording Channel to Use"), optimizePage);
    groupBox1->setGeometry(156, 92, 273, 73);
    inputCombo_ = new QComboBox(groupBox1);
    inputCombo_->setEditable(false);
    inputCombo_->setGeometry(14, 22, 245, 21);
    QLabel* left = addText(groupBox1, QStringLiteral("Left"), 14, 50);
    leftGauge_ =
        makeBar(groupBox1, QRect(44, 52, 84, 10), 128, QStringLiteral("rgb(0, 160, 0)"), false);
    labelField(left, leftGauge_);
    QLabel* right = addText(groupBox1, QStringLiteral("Right"), 140, 50);
    rightGauge_ =
        makeBar(groupBox1, QRect(175, 52, 84, 10), 128, QStringLiteral("rgb(0, 160, 0)"), false);
    labelField(right, rightGauge_);
    auto* groupQuality = new QGroupBox(QStringLiteral("Recording Volume"), optimizePage);
    groupQuality->setGeometry(156, 172, 273, 43);
    optimizerGauge_ = makeBar(groupQuality, QRect(15, 18, 243, 17), 100,
                              QStringLiteral("rgb(128, 128, 255)"), true);
    // Listening starts there; a listening that never began hands it back too.
    optimizerGauge_->setValue(StartLevel);
    // %p is the percentage of the range; as that is 0 to 100, the text shows the level itself.
    optimizerGauge_->setFormat(QStringLiteral("%p%"));
    addInfo(optimizePage,
            QStringLiteral("You may click the \"Next\" button, when the above\r\nblue volume bar "
                           "stops progressing."),
            188, 227);

    // Page 3.
    auto* decidePage = new PageFace(
        banner, QStringLiteral("Manual Finetune (Optional)"),
        QStringLiteral("You may skip this step and click \"Finish\" directly"), pages_);
    auto* background1 = new QLabel(decidePage);
    background1->setGeometry(308, 131, 136, 134);
    background1->setPixmap(background->pixmap());
    decideGroup_ = new QGroupBox(QStringLiteral("Volume to Use"), decidePage);
    decideGroup_->setGeometry(153, 60, 282, 53);
    levelSlider_ = new QSlider(Qt::Horizontal, decideGroup_);
    levelSlider_->setGeometry(8, 18, 266, 30);
    // The range comes before any value, because setValue() clamps to the range in force.
    levelSlider_->setRange(LevelMin, LevelMax);
    levelSlider_->setSingleStep(1);
    levelSlider_->setPageStep(1);
    levelSlider_->setTickPosition(QSlider::TicksBelow);
    levelSlider_->setTickInterval(5);
    // valueChanged is not connected yet, so this leaves the group's title alone.
    levelSlider_->setValue(1);
    // The group's title carries the value; the name stays put.
    levelSlider_->setAccessibleName(QStringLiteral("Volume to Use"));

    // The form's own controls, above the pages_.
    backButton_ =
        makeButton(this, QStringLiteral("Back"), QStyle::SP_ArrowBack, QRect(179, 273, 78, 26));
    nextButton_ =
        makeButton(this, QStringLiteral("Next"), QStyle::SP_ArrowForward, QRect(271, 273, 78, 26));
    finishButton_ = makeButton(this, QStringLiteral("Finish"), QStyle::SP_DialogApplyButton,
                               QRect(356, 273, 78, 26));
    // The box lies over the places of Next and Finish (x 276 to 441 against 271 to 434), so a page
    // must show either the box or those buttons.
    skipWelcomeCheck_ = new QCheckBox(QStringLiteral("Don't show this page again"), this);
    skipWelcomeCheck_->setGeometry(276, 278, 165, 17);
    QFont small = skipWelcomeCheck_->font();
    small.setPointSizeF(7.5);  // the caption fits its box with the faces at hand
    skipWelcomeCheck_->setFont(small);

    // The order of adding gives the page index that showFirstPage() uses: 0 welcome, 1 listening,
    // 2 decision. Only the listening page needs a handler for leaving, to stop the probe.
    pages_->addPage(welcomePage, [this] { welcomePageShown(); });
    pages_->addPage(
        optimizePage, [this] { optimizePageShown(); }, [this] { optimizePageLeft(); });
    pages_->addPage(decidePage, [this] { decidePageShown(); });

    // activated comes only from a choice by the user, so filling the list or selecting the
    // handed-in input does not start listening.
    connect(inputCombo_, &QComboBox::activated, this, [this] { inputChanged(); });
    connect(levelSlider_, &QSlider::valueChanged, this, [this] { levelSliderChanged(); });
    connect(startButton_, &QPushButton::clicked, pages_, &WizardPages::nextPage);
    connect(nextButton_, &QPushButton::clicked, pages_, &WizardPages::nextPage);
    connect(backButton_, &QPushButton::clicked, pages_, &WizardPages::previousPage);
    // Finish ends the dialog the same way as the close box; the caller reads choice() instead of a
    // dialog result.
    connect(finishButton_, &QPushButton::clicked, this, &QWidget::close);
    // Peaks go in unscaled: 64 fills half of a gauge's 128, and QProgressBar ignores values
    // outside its range. With this as context the connection ends with the wizard, while the probe
    // lives on.
    connect(&probe_, &recording::LevelProbe::peaksHeard, this, [this](int left, int right) {
        leftGauge_->setValue(left);
        rightGauge_->setValue(right);
    });
    // The gauge is where the wizard keeps the found level; optimizerLevel() reads it back from
    // there.
    connect(&probe_, &recording::LevelProbe::levelChanged, optimizerGauge_,
            &QProgressBar::setValue);

    // Tests find the controls by these names.
    const std::pair<QWidget*, const char*> names[] = {{pages_, "pages"},
                                                      {inputCombo_, "inputCombo"},
                                                      {leftGauge_, "leftGauge"},
                                                      {rightGauge_, "rightGauge"},
                                                      {optimizerGauge_, "optimizerGauge"},
                                                      {levelSlider_, "levelSlider"},
                                                      {skipWelcomeCheck_, "skipWelcomeCheck"},
                                                      {decideGroup_, "decideGroup"},
                                                      {backButton_, "backButton"},
                                                      {nextButton_, "nextButton"},
                                                      {finishButton_, "finishButton"},
                                                      {startButton_, "startButton"}};
    for (const auto& [widget, name] : names) widget->setObjectName(QLatin1String(name));

    // This needs the finished controls, as openDevice() fills inputCombo_, and it must come before
    // the handed-in input can be looked up in that list.
    setupFailed_ = !openDevice();
    if (setupFailed_) return;
    if (handedIn) {
        // An identity that is no longer listed gives -1, which leaves nothing picked.
        inputCombo_->setCurrentIndex(
            inputCombo_->findData(QString::fromStdString(handedIn->inputId)));
        // choice() returns this level unchanged when the user closes the wizard before the last
        // page.
        levelSlider_->setValue(handedIn->level);
        skipWelcomeCheck_->setChecked(handedIn->hideWelcome);
    }
    pages_->start();
}

// The wizard may go while the listening page is open. Only listening ends here; closing the device
// is left to the code that lent the probe.
LevelWizard::~LevelWizard() { probe_.stop(); }

bool LevelWizard::openDevice() {
    // The wizard is not on screen yet, so the message belongs to its parent.
    if (!openDeviceOrExplain([this] { return probe_.open(); },
                             {.parent = parentWidget(),
                              .caption = SetupCaption,
                              .text = QStringLiteral("Can't start default recording device")}))
        return false;
    // The empty identity clears the selection; QComboBox by itself would pick the first item
    // added.
    fillInputList(*inputCombo_, probe_.inputs(), {});
    return true;
}

// Call this after construction, when the box already holds the handed-in flag: checked starts at
// page 1, which begins listening at once.
void LevelWizard::showFirstPage() { pages_->activatePage(skipWelcomeCheck_->isChecked() ? 1 : 0); }

// Reads the controls as they stand, so it must be called before the wizard is destroyed.
WizardChoice LevelWizard::choice() const {
    return {selectedInputId(*inputCombo_), levelSlider_->value(), skipWelcomeCheck_->isChecked()};
}

int LevelWizard::optimizerLevel() const { return optimizerGauge_->value(); }

void LevelWizard::inputChanged() {
    // Cleared first, so that the last input's peaks do not stay on show when opening or listening
    // fails.
    leftGauge_->setValue(0);
    rightGauge_->setValue(0);
    if (!openDeviceOrExplain(
            [this] { return probe_.open(); },
            {.parent = this,
             .caption = ListenCaption,
             .text = QStringLiteral("Unable to start the default recording device.")}))
        return;
    // Listed afresh (every input off): the picked input is found by its identity.
    if (probe_.listen(selectedInputId(*inputCombo_)) != recording::LevelProbe::Listening::Started)
        Prompt::ask(this, ListenCaption, QStringLiteral("Unable to start the selected channel."),
                    Prompt::Icon::Error, Prompt::Buttons::Ok);
}

// This page has its own start button, so the dialog's three stay hidden.
void LevelWizard::welcomePageShown() {
    backButton_->hide();
    nextButton_->hide();
    finishButton_->hide();
    skipWelcomeCheck_->show();
}

void LevelWizard::optimizePageShown() {
    backButton_->hide();
    // Next takes the place Finish has on the last page; only x changes.
    nextButton_->move(356, nextButton_->y());
    nextButton_->show();
    finishButton_->hide();
    skipWelcomeCheck_->hide();
    // Goes through the same steps as a pick by the user, so a handed-in input is listened to
    // without a click. With nothing picked, listen() gets an empty identity.
    inputChanged();
}

// The optimizer gauge keeps its last value, which decidePageShown() then takes over.
void LevelWizard::optimizePageLeft() { probe_.stop(); }

void LevelWizard::decidePageShown() {
    // Replaces whatever the slider held, be it the handed-in level or an earlier adjustment by
    // hand.
    levelSlider_->setValue(optimizerLevel());
    // setValue() signals only a change: with the slider already at 40 and a found level of 40, the
    // title would not be brought up to date without this call.
    levelSliderChanged();
    // Back moves to x 271, beside Finish at 356, as Next is hidden here.
    backButton_->move(271, backButton_->y());
    backButton_->show();
    nextButton_->hide();
    finishButton_->show();
    skipWelcomeCheck_->hide();
}

void LevelWizard::levelSliderChanged() {
    // At 35 the title reads "Volume to Use: 35%".
    decideGroup_->setTitle(QStringLiteral("Volume to Use: %1%").arg(levelSlider_->value()));
    levelSlider_->setAccessibleDescription(present::volumeTip(levelSlider_->value()));
}

// QDialog answers Escape with reject(), which closes the window, so that key is accepted here and
// not passed on.
void LevelWizard::keyPressEvent(QKeyEvent* event) {
    // Only Finish and the close box end the wizard.
    if (event->matches(QKeySequence::Cancel)) return event->accept();
    QDialog::keyPressEvent(event);
}

}  // namespace vantrel::ui
