/*
 * Runs the program from its tray icon, with settings window, tray menu, recording and saving in
 * one class. A tray click goes through TrayIconClick() to StartRecording() or StopRecording(); a
 * stopped recording that holds sound goes on to OfferForSaving(), which runs the save dialog and
 * then returns the tray to idle. Events about a recording carry its id, are queued to this
 * object's thread, and use Current() to tell whether that recording is still the running one. Most
 * handlers run inside Guarded(), which turns exceptions into an error box. ShutdownAudio() does
 * its work once, whether closing or the destructor gets there first.
 */
#include "ui/TFormMain.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolTip>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/AppFolder.h"
#include "app/DefaultInput.h"
#include "app/Folders.h"
#include "app/HelpFile.h"
#include "app/InstanceGuard.h"
#include "app/LeftoverRecordings.h"
#include "app/Settings.h"
#include "app/SettingsText.h"
#include "recording/LevelIcon.h"
#include "recording/Mp3Tail.h"
#include "recording/PresetTable.h"
#include "recording/TrayIconSet.h"
#include "recording/TrayMenuState.h"
#include "ui/EndProgram.h"
#include "ui/InputList.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/StartupHint.h"
#include "ui/TFormSave.h"
#include "ui/TrayIcon.h"
#include "ui/WindowPlacement.h"

namespace vantrel::ui {

namespace {

const QString& Title = ApplicationTitle;
// The notice's link that opens the settings window.
const QString SettingsLink = QStringLiteral("vantrel:settings");
constexpr int FormWidth = 348;
constexpr int FormHeight = 508;

const QColor Ink(64, 64, 64);
const QColor Accent(128, 128, 192);
const QColor AccentDark(52, 58, 120);

QFont SansFont(int pointSize, bool bold = false) {
    QFont font(QStringLiteral("MS Sans Serif"), pointSize, bold ? QFont::Bold : QFont::Normal);
    // If the named family is not installed, the hint makes Qt pick another sans serif face.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString UrlOrHelpPage(const char* url, const char* page) {
    const QString configured = QString::fromUtf8(url);
    if (!configured.isEmpty()) return configured;
    // There is no separator added between the two parts, so the data folder's path must end with
    // one.
    return QString::fromStdString(app::CurrentFolders().data) + QString::fromUtf8(page);
}

// A picture control acting as a button: a face drawn in code with a word on it.
class PictureButton : public QAbstractButton {
public:
    PictureButton(const QString& word, QWidget* parent) : QAbstractButton(parent) {
        setText(word);
        setCursor(Qt::PointingHandCursor);
        // Clicking Apply or Cancel leaves the focus where it was, and the Tab key passes them by,
        // which is why BuildControls() gives them no place in the tab order.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        // Read while painting; the hover attribute set in the constructor causes the repaint when
        // the pointer comes or goes.
        const bool hot = underMouse();
        fill.setColorAt(0, hot ? QColor(236, 238, 255) : QColor(250, 250, 255));
        fill.setColorAt(1, isDown() ? Accent.darker(115) : (hot ? Accent.lighter(115) : Accent));
        p.setPen(QPen(AccentDark, 1));
        p.setBrush(fill);
        p.drawRoundedRect(face, 6, 6);
        p.setPen(isDown() ? Qt::white : AccentDark);
        p.setFont(SansFont(9, true));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The help picture: a round badge with a question mark.
QPixmap HelpPicture() {
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred up and to the left of the badge's own centre at (18, 18), so that the light spot
    // looks like a shine from above.
    QRadialGradient fill(QPointF(13, 12), 22);
    fill.setColorAt(0, Accent.lighter(140));
    fill.setColorAt(1, AccentDark);
    p.setPen(QPen(AccentDark.darker(120), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 31, 31));
    p.setPen(Qt::white);
    QFont font = SansFont(16, true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

void SetUnderline(QLabel* label, bool on) {
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
}

// The new tooltip at once at the pointer, so that it follows a drag.
void ShowTip(QSlider* slider, const QString& tip) {
    slider->setToolTip(tip);
    QToolTip::hideText();
    QToolTip::showText(QCursor::pos(), tip, slider);
}

// Describes one section for paintEvent(), which draws it relative to top. For top 252 the heading
// takes 252 to 270, the rule lies at 271.5 and the help line takes 274 to 290, ending just above
// the slider at 292. The controls have positions of their own and do not move with top.
struct Section {
    int top;
    const char* heading;
    const char* help;
};
// Headings and help lines painted on the background, above their controls.
constexpr Section Sections[] = {
    {92, "Input Channels", "The sound card input that a recording listens to."},
    {168, "Sound Quality", "Higher rates sound better and take more disk."},
    {252, "Input Volume", "The input level; Optimize... finds one that does not clip."},
    {338, "About", ""},
};

}  // namespace

// Controls, tray and notice popup are made before FormCreate() runs, since it fills, shows and
// uses them. The recording control gets this object as the receiver of its events.
TFormMain::TFormMain(audio::AudioCapture& capture, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      capture_(capture),
      recording_(std::make_unique<recording::RecordingControl>(
          capture, static_cast<recording::RecordingEvents&>(*this))) {
    setWindowTitle(Title);
    setFont(SansFont(8));
    setFixedSize(FormWidth, FormHeight);
    BuildControls();
    BuildTray();
    MSNPopUp = new NoticePopup(this);
    LinkOpener::SetCommand(SettingsLink, [this] { OpenSettingsWhenIdle(); });
    // Remembers a failed start for the destructor: FormCreate() has then either not opened the
    // audio devices or already freed them.
    createFailed_ = !FormCreate();
}

TFormMain::~TFormMain() {
    // The registered command holds a pointer to this object. Taking it out keeps a later click on
    // a settings link from calling into a window that is gone.
    LinkOpener::SetCommand(SettingsLink, {});
    if (!createFailed_) ShutdownAudio();
}

// Makes the controls as children of the window, which deletes them. Headings and help lines are
// not among them; paintEvent() draws those.
void TFormMain::BuildControls() {
    ComboChannels = new QComboBox(this);
    ComboChannels->setGeometry(23, 131, 162, 21);
    QPalette grey = ComboChannels->palette();
    grey.setColor(QPalette::Text, Qt::darkGray);
    grey.setColor(QPalette::ButtonText, Qt::darkGray);
    ComboChannels->setPalette(grey);

    SliderQuality = new QSlider(Qt::Horizontal, this);
    SliderQuality->setGeometry(16, 208, 177, 41);
    SliderQuality->setRange(PresetFirst, PresetLast);
    SliderQuality->setSingleStep(1);
    // A page step of 1 replaces Qt's default of 10, so Page Up or a click beside the handle moves
    // one preset at a time.
    SliderQuality->setPageStep(1);
    SliderQuality->setTickPosition(QSlider::TicksBelow);
    SliderQuality->setTickInterval(1);

    CheckStereo = new QCheckBox(QStringLiteral("Stereo"), this);
    CheckStereo->setGeometry(204, 215, 73, 17);
    CheckVBR = new QCheckBox(QStringLiteral("VBR"), this);
    CheckVBR->setGeometry(272, 215, 49, 17);

    SliderVolume = new QSlider(Qt::Horizontal, this);
    SliderVolume->setGeometry(16, 292, 177, 33);
    SliderVolume->setRange(LevelMin, LevelMax);
    SliderVolume->setSingleStep(1);
    SliderVolume->setPageStep(1);

    BtnVolOpt = new QPushButton(QStringLiteral("Optimize..."), this);
    BtnVolOpt->setGeometry(204, 294, 106, 25);
    BtnVolOpt->setFlat(true);
    BtnVolOpt->setCursor(Qt::PointingHandCursor);
    BtnVolOpt->setPalette(grey);

    LabelVersion = new QLabel(
        QStringLiteral("%1 v%2").arg(QLatin1String(ProductTitle), QLatin1String(ProductVersion)),
        this);
    LabelVersion->move(42, 374);
    LabelVersion->adjustSize();

    LabelSupport = new QLabel(QStringLiteral("Getting Support"), this);
    LabelSupport->move(42, 396);
    LabelWebsite = new QLabel(QStringLiteral("Visit Our Web Site"), this);
    LabelWebsite->move(42, 414);
    ImageHelp = new QLabel(this);
    ImageHelp->setGeometry(272, 372, 36, 36);
    ImageHelp->setPixmap(HelpPicture());
    // QLabel reports no clicks by itself; the filter sends the mouse events of these three to
    // eventFilter().
    for (QLabel* link : {LabelSupport, LabelWebsite, ImageHelp}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    for (QLabel* link : {LabelSupport, LabelWebsite}) {
        QPalette blue = link->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(blue);
        // Cuts the label down to its text, so that the underline and the click react to the words
        // alone.
        link->adjustSize();
    }

    BtnOK = new PictureButton(QStringLiteral("Apply"), this);
    BtnOK->setGeometry(132, 462, 74, 30);
    BtnCancel = new PictureButton(QStringLiteral("Cancel"), this);
    BtnCancel->setGeometry(241, 462, 74, 30);

    // The pairs form one chain from the input list to the Optimize button and must stay in this
    // order, because setTabOrder() puts the second widget right after the first.
    setTabOrder(ComboChannels, SliderQuality);
    setTabOrder(SliderQuality, CheckStereo);
    setTabOrder(CheckStereo, CheckVBR);
    setTabOrder(CheckVBR, SliderVolume);
    setTabOrder(SliderVolume, BtnVolOpt);

    // The sliders are connected for their tooltips. The input list and the check boxes need no
    // handler, as their values are read when a recording starts or Apply is clicked.
    connect(SliderQuality, &QSlider::valueChanged, this, [this] { SliderQualityChange(); });
    connect(SliderVolume, &QSlider::valueChanged, this, [this] { SliderVolumeChange(); });
    connect(BtnVolOpt, &QPushButton::clicked, this, [this] { BtnVolOptClick(); });
    connect(BtnOK, &QAbstractButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QAbstractButton::clicked, this, [this] { BtnCancelClick(); });
}

void TFormMain::BuildTray() {
    PopupMenu = new QMenu(this);
    MenuRecord = PopupMenu->addAction(QStringLiteral("&Record"));
    // Hidden to begin with; FormCreate() shows it when the tray icon sits in a status notifier
    // host.
    MenuRecord->setVisible(false);
    MenuPause = PopupMenu->addAction(QStringLiteral("&Pause"));
    MenuStop = PopupMenu->addAction(QStringLiteral("&Stop  [Tray Click]"));
    PopupMenu->addSeparator();
    MenuConfig = PopupMenu->addAction(QStringLiteral("&Config...  [Tray Doulble-Click]"));
    PopupMenu->addSeparator();
    MenuHelp = PopupMenu->addAction(QStringLiteral("&Help..."));
    PopupMenu->addSeparator();
    MenuExit = PopupMenu->addAction(QStringLiteral("E&xit"));
    // Hosts that draw their own copy of the menu pass its clicks on even
    // while the tray is disabled (level optimizer, shutdown): drop them then.
    const auto item = [this](QAction* action, void (TFormMain::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] {
            if (TrayIcon->Enabled()) (this->*handler)();
        });
    };
    // Record and Stop share one handler, which decides by the state of the recording which of the
    // two is meant. The enabled states of the items are set in ApplyMenuState().
    item(MenuRecord, &TFormMain::TrayIconClick);
    item(MenuPause, &TFormMain::MenuPauseClick);
    item(MenuStop, &TFormMain::TrayIconClick);
    item(MenuConfig, &TFormMain::MenuConfigClick);
    item(MenuHelp, &TFormMain::MenuHelpClick);
    item(MenuExit, &TFormMain::MenuExitClick);

    // The ui:: is needed because the member of the same name hides the class here.
    TrayIcon = new ui::TrayIcon(this);
    TrayIcon->SetIconList(recording::MakeTrayIcons());
    TrayIcon->SetHint(Title);
    // Hosts that draw their own copy may show the menu before it first pops up.
    ApplyMenuState(recording::MenuStateFor(audio::ActiveStopped));
    TrayIcon->SetPopupMenu(PopupMenu);
    TrayIcon->OnPopup = [this] { PopupMenuPopup(); };
    RestoreTrayHandlers();
}

// Sets the normal click handlers, at start-up and again after OfferForSaving() has replaced them
// for the time of the dialog.
void TFormMain::RestoreTrayHandlers() {
    TrayIcon->OnClick = [this] { TrayIconClick(); };
    TrayIcon->OnDblClick = [this] { TrayIconDblClick(); };
}

template <class Handler>
void TFormMain::Guarded(Handler&& handler) {
    // Handlers are called from Qt's event loop, which exceptions must not pass through. Whatever
    // the handler did before it threw stays done, so a handler that changes shared state has to
    // undo that itself, as BtnVolOptClick() does with the tray.
    try {
        handler();
    } catch (const std::exception& e) {
        Prompt::Error(this, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Prompt::Error(this, QStringLiteral("An unexpected error occurred."));
    }
}

// Does the start-up in an order that counts: tray, audio devices, input list, settings, tooltips,
// leftover recordings, and the hint at the end. On a fatal error it tells the user, asks for the
// program's end and returns false, as EndProgram() does return.
bool TFormMain::FormCreate() {
    PlaceAtBottomRight(this);
    TrayIcon->SetIconIndex(recording::IconIdle);
    TrayIcon->SetVisible(true);
    MenuRecord->setVisible(TrayIcon->OnStatusNotifierHost());

    // Checked before the devices are opened, so that a library with another interface version is
    // not used any further.
    if (capture_.GetVersion() != audio::InterfaceVersion) {
        Prompt::Error(
            nullptr,
            QStringLiteral("A required part of the software is missing, please re-install."));
        EndProgram(1);
        return false;
    }
    if (!capture_.RecordInit(-1) || !capture_.Init(-1, 44100, 0, this)) {
        // Both are freed whichever of the two calls failed. The destructor will not do it, since
        // createFailed_ is set once this returns false.
        capture_.RecordFree();
        capture_.Free();
        Prompt::Error(nullptr, QStringLiteral("Can not initiate defualt recording device."));
        EndProgram(1);
        return false;
    }

    // Has to come before LoadSettings(), which looks up the saved input in this list.
    FillInputList(*ComboChannels, capture_, {});
    LoadSettings();

    // Set after loading, from the values the sliders ended up with. The change handlers do nothing
    // while the window is hidden, so the tooltips would otherwise stay empty.
    SliderQuality->setToolTip(app::WithLineBreaks(app::StartupQualityTip(SliderQuality->value())));
    SliderVolume->setToolTip(app::VolumeTip(SliderVolume->value()));

    // The temporary folder is looked at and emptied only by its owner: another
    // instance (started in another session) may be recording into it.
    if (app::AcquireTempFolderOwnership(app::TempFolder())) OfferLeftovers();
    // The capture callback's buffers belong to the recording control.
    ShowStartupHint(*TrayIcon);
    return true;
}

void TFormMain::OfferLeftovers() {
    // A recording left by a run that was killed or crashed would be lost when
    // the folder is emptied: offer each one for saving first, cut back to its
    // last whole frame. One without sound is said so, not offered.
    int silent = 0;
    for (const std::string& path : app::FindLeftoverRecordings(app::TempFolder())) {
        if (!recording::HoldsSound(path, /*cutShort*/ true)) {
            ++silent;
            continue;
        }
        MSNPopUp->ShowNotice(
            QStringLiteral(
                "A recording from an earlier run was recovered.\rSave it now or it is lost."),
            QString());
        // Returns once the save dialog is closed, so several leftovers are offered one after
        // another.
        OfferForSaving(QString::fromStdString(path));
    }
    if (silent == 1)
        MSNPopUp->ShowNotice(
            QStringLiteral("A recording from an earlier run held no sound and was removed."),
            QString());
    else if (silent > 1)
        MSNPopUp->ShowNotice(
            QStringLiteral("%1 recordings from an earlier run held no sound and were removed.")
                .arg(silent),
            QString());
    // Must stay after the loop: the folder is emptied here, and a recording not yet offered would
    // go with it.
    app::PrepareTempFolder();
}

void TFormMain::LoadSettings() {
    // A missing file reads as the built-in defaults, Channel -1 among them.
    const app::RecorderSettings settings = app::ReadSettings(app::SettingsFilePath());
    // The input by its identity; by its place only in a file that names none.
    int input = ComboChannels->findData(QString::fromStdString(settings.channelName));
    // Without a name, Channel 2 picks the third entry, provided at least three inputs are listed.
    // The upper limit guards against a file written when there were more inputs than now.
    if (settings.channelName.empty() && settings.channel >= 0 &&
        settings.channel < ComboChannels->count())
        input = settings.channel;
    ComboChannels->setCurrentIndex(input);
    // An index of -1 means that the saved input was not found in the list, or that none was saved;
    // the default input then takes its place.
    if (ComboChannels->currentIndex() < 0) SelectDefaultInput();
    SliderQuality->setValue(settings.quality);
    SliderVolume->setValue(settings.volume);
    CheckStereo->setChecked(settings.stereo);
    CheckVBR->setChecked(settings.vbr);
    HideWizardWelcome = settings.hideWiz1;
    LastSaveDir = QString::fromStdString(settings.lastDir);
    // The file holds minutes and the limits are in seconds: 5 becomes 300.
    watchLimits_.longSilenceSeconds = settings.silenceNoticeMinutes * 60.0;
    watchLimits_.silenceStopSeconds = settings.silenceStopMinutes * 60.0;
}

void TFormMain::SelectDefaultInput() {
    ComboChannels->setCurrentIndex(app::SelectDefaultInput(capture_));
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Events sent by the window system, such as a restore from minimized, are left out; the list
    // and the focus then stay as they are.
    if (!event->spontaneous()) FormShow();
}

// The order of the test matters: while a recording runs, RecordInit(-1) is not called at all, and
// if the call fails the old list stays. The selection is carried over by the input's id, because
// its place may shift when inputs come or go.
void TFormMain::FormShow() {
    // Inputs that came or went since the list was last read.
    if (!RecordingInProgress() && capture_.RecordInit(-1))
        FillInputList(*ComboChannels, capture_, SelectedInputId(*ComboChannels));
    SliderQuality->setFocus();
    raise();
    activateWindow();
}

// Paints from back to front, with the frame last because the fills before it reach to the window's
// edges.
void TFormMain::paintEvent(QPaintEvent*) {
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
    p.setFont(SansFont(18, true));
    p.drawText(QRect(20, 10, FormWidth - 40, 32), Qt::AlignLeft | Qt::AlignVCenter, Title);
    p.setFont(SansFont(8));
    p.drawText(QRect(22, 42, FormWidth - 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Records what your sound card hears, straight to MP3."));

    // Pen and font are set again within each pass, since the one before it ended with those of the
    // help line. An empty help text draws nothing.
    for (const Section& s : Sections) {
        p.setPen(AccentDark);
        p.setFont(SansFont(10, true));
        p.drawText(QRect(16, s.top, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(s.heading));
        p.setPen(QPen(Accent, 1));
        // The half pixel lets the 1 pixel line fill one pixel row: for top 338 it lies at 357.5,
        // which is row 357.
        p.drawLine(QPointF(16, s.top + 19.5), QPointF(FormWidth - 16, s.top + 19.5));
        p.setPen(Ink);
        p.setFont(SansFont(8));
        p.drawText(QRect(18, s.top + 22, FormWidth - 34, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(s.help));
    }

    // Button strip and frame, since the window has no border of its own.
    p.fillRect(QRect(0, 448, FormWidth, FormHeight - 448), QColor(214, 218, 238));
    p.setPen(QPen(Accent, 1));
    p.drawLine(QPointF(0, 447.5), QPointF(FormWidth, 447.5));
    p.setPen(QPen(AccentDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Acts on the labels' mouse events and then lets them through to the label, since the base class
// does not hold them back.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    const bool link = label == LabelSupport || label == LabelWebsite;
    switch (event->type()) {
        case QEvent::Enter:
            if (link) LabelSupportMouseEnter(label);
            break;
        case QEvent::Leave:
            if (link) LabelSupportMouseLeave(label);
            break;
        case QEvent::MouseButtonRelease:
            // A link opens when the left button is released; other buttons do nothing.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            if (label == LabelSupport) LabelSupportClick();
            if (label == LabelWebsite) LabelWebsiteClick();
            if (label == ImageHelp) MenuHelpClick();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::BtnOKClick() {
    Guarded([this] {
        app::RecorderSettings settings;
        // The input is saved both by place and by id. LoadSettings() goes by the id and turns to
        // the place when the id is empty.
        settings.channel = ComboChannels->currentIndex();
        settings.channelName = SelectedInputId(*ComboChannels);
        settings.quality = SliderQuality->value();
        settings.volume = SliderVolume->value();
        settings.stereo = CheckStereo->isChecked();
        settings.vbr = CheckVBR->isChecked();
        settings.hideWiz1 = HideWizardWelcome;
        const std::string path = app::SettingsFilePath();
        // When writing fails, the window stays open with the values in it, so that Apply can be
        // clicked again.
        if (!app::WriteSettings(path, settings, nullptr)) {
            Prompt::Error(
                this, QStringLiteral("Unable to write to %1").arg(QString::fromStdString(path)));
            return;
        }
        TrayIcon->HideMainForm(this);
        const QString channel =
            ComboChannels->currentIndex() < 0 ? QString() : ComboChannels->currentText();
        MSNPopUp->ShowNotice(app::ApplySummary(channel, settings.quality, settings.vbr,
                                               settings.volume, settings.stereo),
                             QString());
    });
}

// Hides the window without putting the controls back. StartRecording() reads the controls, so
// changed values count for the next recording although they were not saved.
void TFormMain::BtnCancelClick() {
    Guarded([this] { TrayIcon->HideMainForm(this); });
}

void TFormMain::SliderQualityChange() {
    // Values set while hidden (start-up) leave the start-up tooltips alone.
    if (isVisible())
        ShowTip(SliderQuality, app::WithLineBreaks(app::QualityChangeTip(SliderQuality->value())));
}

void TFormMain::SliderVolumeChange() {
    if (isVisible()) ShowTip(SliderVolume, app::VolumeTip(SliderVolume->value()));
}

void TFormMain::BtnVolOptClick() {
    Guarded([this] {
        // The wizard holds the capture device while it runs: a tray click
        // must not start a recording on it meanwhile.
        TrayIcon->SetEnabled(false);
        OptimizerResult result{};
        // Guarded() shows the error but knows nothing of the disabled tray, so the tray is enabled
        // again here before the exception is passed on.
        try {
            result = RunLevelOptimizer(
                capture_, this, app::FindInputById(capture_, SelectedInputId(*ComboChannels)),
                HideWizardWelcome);
        } catch (...) {
            TrayIcon->SetEnabled(true);
            throw;
        }
        if (result.ended) return;  // the devices could not be opened again
        TrayIcon->SetEnabled(true);
        // The wizard returns a place in the device list. It is turned into an id so that the right
        // entry is selected in the freshly filled list.
        FillInputList(*ComboChannels, capture_, capture_.RecordGetInputId(result.input));
        SliderVolume->setValue(result.level);
        HideWizardWelcome = result.hideWizardWelcome;
    });
}

// Paused and stalled captures count as in progress too, as they differ from ActiveStopped.
bool TFormMain::RecordingInProgress() {
    // A recording whose capture ended by itself is still one until its stop
    // sequence ran.
    return capture_.ChannelIsActive(audio::RecordChannel) != audio::ActiveStopped ||
           recording_->HasRecording();
}

// Starts or stops, depending on whether a recording is in progress. It serves the tray click, the
// Record and Stop items of the menu, and Exit when a recording has to be ended first.
void TFormMain::TrayIconClick() {
    Guarded([this] {
        if (isVisible()) TrayIcon->HideMainForm(this);
        if (ComboChannels->currentIndex() < 0) {
            Prompt::Error(this, QStringLiteral("Recording Channel not specified."));
            return;
        }
        if (RecordingInProgress())
            StopRecording();
        else
            StartRecording();
    });
}

void TFormMain::StartRecording() {
    // The icon changes before the device is opened, so the click is answered at once. Each failing
    // path below has to set IconIdle again.
    TrayIcon->SetIconIndex(0);
    // A server that went away (restarted, updated) is connected afresh, and
    // the chosen input is looked up there by its identity.
    const int input = capture_.RecordInit(-1)
                          ? app::FindInputById(capture_, SelectedInputId(*ComboChannels))
                          : -1;
    // Negative when the sound server could not be reached or the chosen input is not there now.
    if (input < 0) {
        TrayIcon->SetIconIndex(recording::IconIdle);
        Prompt::Error(this, QStringLiteral("Unable to start recording."));
        return;
    }
    recording::RecordingOptions options;
    options.inputIndex = input;
    options.level = SliderVolume->value();
    options.preset = SliderQuality->value();
    options.stereo = CheckStereo->isChecked();
    options.vbr = CheckVBR->isChecked();
    options.tempFolder = app::TempFolder();
    options.watch = watchLimits_;
    // Kept for LevelAlerted(), whose notice should name the input this recording began with,
    // whatever the list shows by then.
    recordingInput_ = ComboChannels->currentText();
    // Made again if it was removed while we ran.
    std::error_code madeError;
    // This form reports through the error code and does not throw. The code is not looked at,
    // because Start() has a result of its own for a file that cannot be created.
    std::filesystem::create_directories(options.tempFolder, madeError);
    switch (recording_->Start(options)) {
        case recording::StartResult::Started:
            break;
        case recording::StartResult::CaptureFailed:
            TrayIcon->SetIconIndex(recording::IconIdle);
            Prompt::Error(this, QStringLiteral("Unable to start recording."));
            break;
        case recording::StartResult::FileFailed:
            TrayIcon->SetIconIndex(recording::IconIdle);
            Prompt::Error(this, QStringLiteral("Unable to create MP3 file."));
            break;
        case recording::StartResult::EncoderFailed:
            TrayIcon->SetIconIndex(recording::IconIdle);
            Prompt::Error(this, QStringLiteral("Unable to start recording."));
            break;
    }
    // Runs after success and failure alike, so that the menu and the listeners of StateChanged
    // learn the state that came out of it.
    UpdateTrayMenu();
}

void TFormMain::StopRecording() {
    // Noted before Stop(), so that Current() turns away events of this recording that are still
    // queued. If an encoding failure for recording 7 arrives while 7 is being saved, its notice is
    // shown but no second stop begins.
    stopBegun_ = recording_->CurrentId();
    const recording::StopResult stopped = recording_->Stop();
    if (!stopped.holdsSound) {
        // Nothing a player could play: said so, not offered as an MP3.
        ::unlink(recording_->RecordFileName().c_str());
        // Cleared after the file is removed, as the removal needs the name.
        recording_->ClearRecordFileName();
        TrayIcon->SetIconIndex(recording::IconIdle);
        // A notice, not a box: the tray stays free meanwhile.
        MSNPopUp->ShowNotice(
            QStringLiteral("The recording holds no sound, so there is nothing to save."),
            QString());
        return;
    }
    // The file is closed and kept: the save dialog still offers it.
    if (!stopped.ok) Prompt::Error(this, QString::fromStdString(stopped.error));

    OfferForSaving(QString::fromStdString(recording_->RecordFileName()));
    recording_->ClearRecordFileName();
}

// Runs the save dialog for one file, with the tray switched to a saving state around it. It
// catches exceptions itself instead of using Guarded(), because the tray must be set back whatever
// happens in the dialog.
void TFormMain::OfferForSaving(const QString& recordFileName) {
    // Set before UpdateTrayMenu(), which reads it, as does State().
    saving_ = true;
    UpdateTrayMenu();
    TrayIcon->SetAutoPopup(false);
    TrayIcon->SetIconIndex(recording::IconSaving);
    // The dialog runs an event loop of its own, so tray clicks still arrive. With the normal
    // handlers a click could begin a new recording underneath it.
    TrayIcon->OnClick = [this] { PumpMessagesClick(); };
    TrayIcon->OnDblClick = [this] { PumpMessagesClick(); };

    QString dialogError;
    std::unique_ptr<TFormSave> dialog;
    try {
        dialog = std::make_unique<TFormSave>(recordFileName, LastSaveDir, *MSNPopUp);
        // Clear of the notices, such as the one that explains this dialog.
        PlaceAtBottomRight(dialog.get(), MSNPopUp->OpenGeometries());
        if (!LastSaveDir.isEmpty() && QFileInfo(LastSaveDir).isDir())
            dialog->SetInitialDir(LastSaveDir);
        dialog->exec();
    } catch (const std::exception& e) {
        dialogError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        dialogError = QStringLiteral("An unexpected error occurred.");
    }

    // Whatever happened above, the tray goes back to idle; errors come after.
    const std::string settingsPath = app::SettingsFilePath();
    bool lastDirWritten = false;
    // An exception here leaves lastDirWritten false, so it ends in the same message as a failed
    // write, after the tray has been set back.
    try {
        lastDirWritten = app::WriteLastDir(settingsPath, LastSaveDir.toStdString(), nullptr);
    } catch (...) {
    }
    dialog.reset();
    saving_ = false;
    UpdateTrayMenu();
    TrayIcon->SetAutoPopup(true);
    RestoreTrayHandlers();
    TrayIcon->SetIconIndex(recording::IconIdle);

    if (settingsAfterSaving_) {
        // Cleared before the window is shown, so that one click on the settings link opens it once
        // and not again after the next recording.
        settingsAfterSaving_ = false;
        TrayIcon->ShowMainForm(this);
    }
    if (!dialogError.isEmpty()) Prompt::Error(this, dialogError);
    if (!lastDirWritten)
        Prompt::Error(
            this,
            QStringLiteral("Unable to write to %1").arg(QString::fromStdString(settingsPath)));
}

// Stands in for the tray handlers while a recording is being saved: a click then does no more than
// let waiting events run.
void TFormMain::PumpMessagesClick() { QCoreApplication::processEvents(); }

// Tells whether an event still concerns the running recording. With recording 5 running, a late
// event of recording 4 fails on the id, and once the stop of 5 has begun, events of 5 fail on
// stopBegun_.
bool TFormMain::Current(std::uint64_t recordingId) const {
    return recording_->HasRecording() && recordingId == recording_->CurrentId() &&
           recordingId != stopBegun_;
}

void TFormMain::LevelIconChanged(std::uint64_t recordingId, int iconIndex) {
    // Queued, so that the tray icon is touched on this object's thread, whichever thread reports
    // the level. The id is checked on delivery rather than on sending, since the recording may
    // have been stopped in between.
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, iconIndex] {
            if (Current(recordingId)) TrayIcon->SetIconIndex(iconIndex);
        },
        Qt::QueuedConnection);
}

void TFormMain::EndedWithNotice(std::uint64_t recordingId, const QString& notice) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, notice] {
            // The queued function owns a copy of the notice; the reference taken here is sound
            // because Guarded() calls its handler straight away.
            Guarded([this, recordingId, &notice] {
                MSNPopUp->ShowNotice(notice, QString());
                // The notice above appears even if this recording is already being stopped, as the
                // reason still matters to the user; the stop itself must not run twice.
                if (Current(recordingId)) StopRecording();
            });
        },
        Qt::QueuedConnection);
}

void TFormMain::EncodingFailed(std::uint64_t recordingId) {
    EndedWithNotice(
        recordingId,
        QStringLiteral("Failed to encode to disk MP3 file. Please check your disk space."));
}

void TFormMain::LevelAlerted(std::uint64_t recordingId, recording::LevelAlert alert,
                             double seconds) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, alert, seconds] {
            Guarded([&] {
                if (!Current(recordingId)) return;
                const QString text = QString::fromStdString(recording::LevelAlertText(
                    alert, recordingInput_.toStdString(), seconds, watchLimits_));
                // The wrong input is mended in the settings, once this recording is saved.
                const bool wrongInput = alert == recording::LevelAlert::NothingComingIn;
                MSNPopUp->ShowNotice(text, wrongInput ? SettingsLink : QString());
                // Comes after the notice because StopRecording() may run the save dialog and
                // return only when that is closed; the notice explains why the dialog appears.
                if (alert == recording::LevelAlert::SilenceStop) StopRecording();
            });
        },
        Qt::QueuedConnection);
}

// Called by the settings link in a notice. While recording, paused or saving, the window is not
// opened but asked for through settingsAfterSaving_, which OfferForSaving() looks at when its
// dialog is done.
void TFormMain::OpenSettingsWhenIdle() {
    if (State() == recording::RecorderState::Idle)
        TrayIcon->ShowMainForm(this);
    else
        settingsAfterSaving_ = true;
}

void TFormMain::DiskFellBehind(std::uint64_t recordingId) {
    EndedWithNotice(recordingId, QStringLiteral("Recording stopped: the disk could not keep up. "
                                                "What was recorded until then is kept."));
}

void TFormMain::CaptureEnded(std::uint64_t recordingId) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId] {
            Guarded([this, recordingId] {
                // Checked before the notice, unlike in EndedWithNotice(): when a stop has already
                // begun, the end of its capture is no news.
                if (!Current(recordingId)) return;
                MSNPopUp->ShowNotice(
                    QStringLiteral("Recording stopped: the sound input went away."), QString());
                StopRecording();
            });
        },
        Qt::QueuedConnection);
}

void TFormMain::SoundDropped(std::uint64_t recordingId, std::uint32_t milliseconds) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, milliseconds] {
            // The recording goes on after this notice. The gap is told in seconds with one
            // decimal, so 2400 milliseconds reads as 2.4 s.
            if (!Current(recordingId)) return;
            MSNPopUp->ShowNotice(
                QStringLiteral("The sound server dropped %1 s\rof the recording: silence is in\r"
                               "its place.")
                    .arg(milliseconds / 1000.0, 0, 'f', 1),
                QString());
        },
        Qt::QueuedConnection);
}

void TFormMain::TrayIconDblClick() {
    Guarded([this] {
        // The settings stay closed during a recording, also a paused one, and a notice tells the
        // user why nothing opened.
        if (RecordingInProgress()) {
            MSNPopUp->ShowNotice(
                QStringLiteral("Configuration is disabled while recording is in progress."),
                QString());
            return;
        }
        TrayIcon->ShowMainForm(this);
    });
}

void TFormMain::PopupMenuPopup() {
    Guarded([this] { UpdateTrayMenu(); });
}

// Sets the menu and then reports the state. StateChanged is emitted on each call, also when the
// menu merely pops up, so its listeners have to cope with the same state twice.
void TFormMain::UpdateTrayMenu() {
    ApplyMenuState(saving_
                       ? recording::SavingMenuState()
                       : recording::MenuStateFor(capture_.ChannelIsActive(audio::RecordChannel)));
    emit StateChanged(State());
}

recording::RecorderState TFormMain::State() {
    using recording::RecorderState;
    // Asked first, because the capture is already stopped during saving and the answer would
    // otherwise be Idle.
    if (saving_) return RecorderState::Saving;
    switch (capture_.ChannelIsActive(audio::RecordChannel)) {
        case audio::ActivePlaying:
        // A stalled capture is still a recording, and MenuPauseClick() treats it the same way.
        case audio::ActiveStalled:
            return RecorderState::Recording;
        case audio::ActivePaused:
            return RecorderState::Paused;
        default:
            return RecorderState::Idle;
    }
}

void TFormMain::ApplyMenuState(const recording::TrayMenuState& state) {
    MenuRecord->setEnabled(state.recordEnabled);
    MenuStop->setEnabled(state.stopEnabled);
    MenuPause->setEnabled(state.pauseEnabled);
    // A state without a caption leaves the one shown last.
    if (state.pauseCaption) MenuPause->setText(QString::fromStdString(*state.pauseCaption));
    MenuConfig->setEnabled(state.configEnabled);
    MenuHelp->setEnabled(state.helpEnabled);
    MenuExit->setEnabled(state.exitEnabled);
}

void TFormMain::MenuPauseClick() {
    Guarded([this] {
        // Asks the capture itself instead of keeping a flag, so the click does the right thing
        // even if the state changed since the menu was drawn. With nothing running it does
        // nothing.
        switch (capture_.ChannelIsActive(audio::RecordChannel)) {
            case audio::ActivePlaying:
            case audio::ActiveStalled:
                capture_.ChannelPause(audio::RecordChannel);
                break;
            case audio::ActivePaused:
                capture_.ChannelResume(audio::RecordChannel);
                break;
            default:
                break;
        }
        // Brings the menu into line with the new state and reports it through StateChanged.
        UpdateTrayMenu();
    });
}

void TFormMain::MenuConfigClick() {
    Guarded([this] { TrayIcon->ShowMainForm(this); });
}

void TFormMain::MenuHelpClick() {
    Guarded([] {
        LinkOpener::Open(QString::fromStdString(app::HelpFile(app::CurrentFolders().data)));
    });
}

void TFormMain::LabelSupportClick() {
    Guarded([] { LinkOpener::Open(UrlOrHelpPage(VANTREL_SUPPORT_URL, "help/support.html")); });
}

void TFormMain::LabelWebsiteClick() {
    Guarded([] { LinkOpener::Open(UrlOrHelpPage(VANTREL_WEBSITE_URL, "help/about.html")); });
}

void TFormMain::LabelSupportMouseEnter(QLabel* label) { SetUnderline(label, true); }

void TFormMain::LabelSupportMouseLeave(QLabel* label) { SetUnderline(label, false); }

void TFormMain::MenuExitClick() {
    Guarded([this] {
        // A running recording goes through the save dialog first.
        if (RecordingInProgress()) TrayIconClick();
        // Reached after the save dialog is closed, since TrayIconClick() returns only then. An
        // error in there is shown by its own Guarded() and does not keep the program from closing.
        close();
    });
}

// Closing the window ends its work, while Cancel merely hides it. The audio devices are shut down
// before Closed is emitted, so its listeners find them released.
void TFormMain::closeEvent(QCloseEvent* event) {
    ShutdownAudio();
    event->accept();
    emit Closed();
}

void TFormMain::ShutdownAudio() {
    if (shutDown_) return;
    // Set before the work starts, so that the destructor does not repeat it after closeEvent(),
    // even if a step below threw.
    shutDown_ = true;
    try {
        // The tray goes first, so that a click on it cannot start a recording on devices that are
        // about to be freed.
        TrayIcon->SetEnabled(false);
        capture_.RecordFree();
        capture_.Stop();
        capture_.Free();
    } catch (...) {
        // Closing goes on whatever the capture library says.
    }
}

}  // namespace vantrel::ui
