/*
 * Holds the recording panel's choices and mirrors the engine's progress, then turns them into a
 * started, stopped or cancelled recording. Engine signals arrive over queued connections, update
 * the mirrored fields and emit changed. Failed and finished states also show or hide the panel and
 * renew the default file name. Starting runs buildTarget (screen permission, shareable content,
 * filter and stream configuration for the source), then the microphone check when the mic is on,
 * then a fresh default name, then the engine's start. Each coroutine holds a QPointer to the model
 * and stops after an await once the model is gone.
 */
#include "Recording/RecordingPanelModel.h"

#include "Capture/CaptureEngine.h"
#include "Capture/CaptureError.h"
#include "Capture/DisplayCoordinator.h"
#include "Recording/RecordingEngine.h"
#include "Settings/AppSettings.h"

#include "base/BackgroundCall.h"
#include "base/DirectoryEntry.h"
#include "base/Published.h"
#include "platform/AlertPresenter.h"
#include "platform/DesktopTerms.h"
#include "platform/DisplayArea.h"
#include "platform/PermissionService.h"
#include "platform/SavePanel.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

// "W×H" of a rectangle in points, each truncated.
QString sizeText(const QRectF& rect)
{
    // Truncates toward zero rather than rounding: an 800.7 × 600.2 rectangle gives "800×600".
    return QStringLiteral("%1×%2").arg(qint64(rect.width())).arg(qint64(rect.height()));
}

} // namespace

// The order here is the order of the segments the view builds, and each position matches the enum
// value used as the button id.
const QList<RecordingPanelModel::SourceKind> RecordingPanelModel::allSourceKinds
    = { SourceKind::fullScreen, SourceKind::window, SourceKind::area };

QString RecordingPanelModel::rawValue(SourceKind kind)
{
    switch (kind) {
    case SourceKind::fullScreen:
        return QStringLiteral("Full screen");
    case SourceKind::window:
        return QStringLiteral("Window");
    case SourceKind::area:
        return QStringLiteral("Area");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// Linear match against rawValue of each kind: "Area" gives area, and any other text, including a
// different case, gives nullopt.
std::optional<RecordingPanelModel::SourceKind> RecordingPanelModel::sourceKind(const QString& raw)
{
    for (SourceKind kind : allSourceKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

RecordingPanelModel::RecordingPanelModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_useMic(m_services.settings.recordMicDefault())
    , m_useSystemAudio(m_services.settings.recordSystemAudioDefault())
    , m_destinationURL(defaultFileURL(m_services.settings))
{
    // The engine's values arrive one event-loop turn later, the current ones included.
    RecordingEngine& engine = m_services.engine;
    // Each connection is kept so the destructor can cut it even while a queued call is still
    // pending.
    m_cancellables << connect(
        &engine, &RecordingEngine::stateChanged, this,
        [this](const RecordingState& state) {
            // The state is stored and changed is emitted before handleStateChange runs, so the
            // view already shows the new state when the panel is shown or hidden.
            m_engineState = state;
            Q_EMIT changed();
            handleStateChange(state);
        },
        Qt::QueuedConnection);
    m_cancellables << connect(
        &engine, &RecordingEngine::elapsedChanged, this,
        [this](double elapsed) {
            m_elapsed = elapsed;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
    m_cancellables << connect(
        &engine, &RecordingEngine::frameCountChanged, this,
        [this](qint64 count) {
            m_frameCount = count;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
    // Seeds the mirrored values from the engine's getters. This only stores them and emits
    // changed. It does not call handleStateChange, so a state that is already failed or finished
    // at construction neither shows nor hides the panel.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const RecordingEngine& engine = m_services.engine;
            m_engineState = engine.state();
            m_elapsed = engine.elapsed();
            m_frameCount = engine.frameCount();
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
    // Screens coming or going change the picker, targetReady and the summary, so the view is told
    // to refresh.
    connect(&m_services.displays, &DisplayCoordinator::screensChanged, this, &RecordingPanelModel::changed);
}

RecordingPanelModel::~RecordingPanelModel()
{
    for (const QMetaObject::Connection& connection : m_cancellables)
        disconnect(connection);
}

QString RecordingPanelModel::defaultFileURL(const AppSettings& settings)
{
    // Seconds are part of the name, so only recordings within the same second collide.
    const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    const QDir folder(settings.destinationURL().toLocalFile());
    const QString base = QStringLiteral("Screen Recording ") + stamp;
    // Starting a recording replaces its file, so a name already taken (two recordings ended
    // within one second) gets a number rather than costing the earlier recording.
    QString path = folder.filePath(base + QStringLiteral(".mp4"));
    // Example: if "Screen Recording <stamp>.mp4" exists, the next tried name is "<stamp> 2.mp4",
    // then " 3". A plain " 1" is never produced.
    for (int n = 2; DirectoryEntry::exists(path); ++n)
        path = folder.filePath(base + QStringLiteral(" %1.mp4").arg(n));
    return path;
}

void RecordingPanelModel::setSource(SourceKind source)
{
    Published::assign(this, m_source, source, &RecordingPanelModel::changed);
}

void RecordingPanelModel::setSelectedScreenIndex(int index)
{
    Published::assign(this, m_selectedScreenIndex, index, &RecordingPanelModel::changed);
}

void RecordingPanelModel::setUseMic(bool on)
{
    Published::assign(this, m_useMic, on, &RecordingPanelModel::changed);
}

void RecordingPanelModel::setUseSystemAudio(bool on)
{
    Published::assign(this, m_useSystemAudio, on, &RecordingPanelModel::changed);
}

void RecordingPanelModel::setLastError(std::optional<QString> error)
{
    Published::assign(this, m_lastError, std::move(error), &RecordingPanelModel::changed);
}

QList<ScreenInfo> RecordingPanelModel::screens() const
{
    return m_services.displays.screens();
}

QString RecordingPanelModel::screenName(const ScreenInfo& screen, int index)
{
    // Index 0 with an empty name becomes "Display 1".
    return screen.localizedName.isEmpty() ? QStringLiteral("Display %1").arg(index + 1) : screen.localizedName;
}

bool RecordingPanelModel::targetReady() const
{
    switch (m_source) {
    case SourceKind::fullScreen:
        // The index is checked against the current screen list, because a display that was
        // unplugged can leave a stored index past the end.
        return m_selectedScreenIndex >= 0 && m_selectedScreenIndex < screens().size();
    case SourceKind::window:
        return m_pickedWindow.has_value();
    case SourceKind::area:
        // Both parts of an area pick are needed. The rect is in points and only means something
        // with the screen it was drawn on.
        return m_pickedAreaRect && m_pickedAreaScreen;
    }
    return false;
}

QString RecordingPanelModel::targetSummary() const
{
    switch (m_source) {
    case SourceKind::window:
        return m_pickedWindow ? QStringLiteral("Window: ") + m_pickedWindow->summary()
                              : QStringLiteral("No window selected yet");
    case SourceKind::area:
        return m_pickedAreaRect ? QStringLiteral("Area ") + sizeText(*m_pickedAreaRect) + QStringLiteral(" px")
                                : QStringLiteral("No area selected yet");
    case SourceKind::fullScreen: {
        const QList<ScreenInfo> list = screens();
        if (m_selectedScreenIndex < 0 || m_selectedScreenIndex >= list.size())
            return QStringLiteral("—");
        const ScreenInfo& screen = list[m_selectedScreenIndex];
        return screenName(screen, m_selectedScreenIndex) + QStringLiteral(" (") + sizeText(screen.frame)
            + QStringLiteral(")");
    }
    }
    return {};
}

void RecordingPanelModel::handleStateChange(const RecordingState& state)
{
    if (state.kind == RecordingState::Kind::failed) {
        setLastError(state.message);
        // A failure is told where the user looks: the panel stays (or comes back) in front
        // with the error line, rather than vanishing as a finished recording does.
        if (m_showPanel)
            m_showPanel();
    } else if (state.kind == RecordingState::Kind::finished) {
        if (m_services.settings.revealAfterSave())
            m_services.workspace.revealFiles({ state.fileURL });
        if (m_hidePanel)
            m_hidePanel();
    } else {
        // Other kinds, such as recording, change nothing here.
        return;
    }
    // After a recording ends, a chosen file is no longer pinned. The next one gets a fresh dated
    // name, so it does not overwrite the last file.
    m_destinationChosen = false;
    refreshDefaultDestination();
}

void RecordingPanelModel::refreshDefaultDestination()
{
    // A file the user picked in the save panel is kept until the recording using it finishes or
    // fails.
    if (m_destinationChosen)
        return;
    Published::assign(this, m_destinationURL, defaultFileURL(m_services.settings), &RecordingPanelModel::changed);
}

QCoro::Task<void> RecordingPanelModel::runPick(SelectionMode mode)
{
    const QPointer<RecordingPanelModel> alive(this);
    const SelectionOutcome outcome = co_await m_services.select(mode);
    // The overlay can stay up for a long time. If the model was destroyed meanwhile, touching
    // members would use a freed object.
    if (!alive)
        co_return;
    // Only the kind of pick asked for counts; anything else keeps the earlier pick.
    if (mode == SelectionMode::window && outcome.kind == SelectionOutcome::Kind::window) {
        // A new window pick replaces the old one. An area pick is kept alongside it, so switching
        // source back still finds it.
        m_pickedWindow = outcome.window;
        Q_EMIT changed();
    } else if (mode == SelectionMode::area && outcome.kind == SelectionOutcome::Kind::area) {
        m_pickedAreaRect = outcome.rect;
        m_pickedAreaScreen = outcome.screen;
        Q_EMIT changed();
    }
}

void RecordingPanelModel::chooseDestination()
{
    const QFileInfo current(m_destinationURL);
    SavePanelRequest request;
    request.title = QStringLiteral("Choose where to save the video file");
    // The save panel opens in the folder and with the name of the current destination.
    request.directory = current.absolutePath();
    request.fileName = current.fileName();
    request.allowedExtensions = { QStringLiteral("mp4") };
    request.parent = m_panelWindow;
    m_services.workspace.activateApplication();
    const std::optional<QString> chosen = m_services.savePanel.runModal(request);
    // A dismissed panel (nullopt) or an empty path leaves both the destination and the chosen flag
    // unchanged.
    if (!chosen || chosen->isEmpty())
        return;
    // Marks the path as the user's own, so refreshDefaultDestination stops replacing it.
    m_destinationChosen = true;
    Published::assign(this, m_destinationURL, *chosen, &RecordingPanelModel::changed);
}

QCoro::Task<void> RecordingPanelModel::runStart()
{
    // An error from a previous try is cleared before this one, so the error line shows only the
    // latest failure.
    setLastError(std::nullopt);
    const QPointer<RecordingPanelModel> alive(this);
    try {
        Target target = co_await buildTarget();
        if (!alive)
            co_return;
        if (m_useMic) {
            const bool proceed = co_await requestMicIfNeeded();
            if (!alive || !proceed)
                co_return;
        }
        // The dated name is the time of the start, not of when the panel was made.
        refreshDefaultDestination();
        // Read after the microphone question: "Record Without Microphone" has turned it off.
        co_await m_services.engine.start(std::move(target.filter), std::move(target.configuration),
            m_useMic || m_useSystemAudio, m_useMic, m_destinationURL);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        // The message is stored only while the model still exists.
        if (alive)
            setLastError(describeError(error));
    }
}

void RecordingPanelModel::stop()
{
    m_services.engine.stop();
}

void RecordingPanelModel::cancel()
{
    runCancel();
}

QCoro::Task<void> RecordingPanelModel::runCancel()
{
    // Set before the await so the view disables Stop for the whole time the engine takes to
    // discard the recording.
    Published::assign(this, m_cancelling, true, &RecordingPanelModel::changed);
    const QPointer<RecordingPanelModel> alive(this);
    co_await m_services.engine.cancel();
    if (alive)
        Published::assign(this, m_cancelling, false, &RecordingPanelModel::changed);
}

QCoro::Task<RecordingPanelModel::Target> RecordingPanelModel::buildTarget()
{
    PermissionService& permissions = m_services.permissions;
    // The request is only made when permission is missing. Refusal ends the start with a
    // CaptureError that runStart turns into the error line.
    if (!permissions.screenCaptureGranted() && !permissions.requestScreenCapture())
        throw CaptureError::noScreenPermission();

    const QPointer<RecordingPanelModel> alive(this);
    const ShareableContent content = co_await m_services.capture.shareableContent();
    if (!alive)
        throw CancellationError();

    StreamConfiguration configuration;
    configuration.showsCursor = true;
    // System audio is captured only when its switch is on. The stream's own process audio is
    // always left out.
    configuration.capturesAudio = m_useSystemAudio;
    configuration.sampleRate = 48000;
    configuration.channelCount = 2;
    configuration.excludesCurrentProcessAudio = true;
    // The configured rate is kept within 10–60 fps. A setting of 120 gives 60 and 5 gives 10, and
    // 30 gives a minimum frame interval of 1/30 s.
    const int rate = int(std::clamp<qint64>(m_services.settings.recordFPS(), 10, 60));
    configuration.minimumFrameInterval = MediaTime(1, rate);
    configuration.queueDepth = 6;

    Target target;
    switch (m_source) {
    case SourceKind::fullScreen: {
        const QList<ScreenInfo> list = screens();
        if (m_selectedScreenIndex < 0 || m_selectedScreenIndex >= list.size())
            throw CaptureError::displayNotFound();
        const ScreenInfo screen = list[m_selectedScreenIndex];
        const DisplayRecord* record = DisplayArea::record(content, screen);
        if (!record)
            throw CaptureError::displayNotFound();
        // The output size is the display's pixel size, not its point size.
        const QSizeF pixels = DisplayArea::pixelSize(screen);
        configuration.width = int(pixels.width());
        configuration.height = int(pixels.height());
        target.filter = m_services.capture.displayFilter(*record, content);
        break;
    }
    case SourceKind::window: {
        if (!m_pickedWindow)
            throw CaptureError::invalidSelection();
        const QRectF frame = m_pickedWindow->frame;
        const std::optional<ScreenInfo> screen = m_services.displays.screen(frame.center());
        // When no known screen contains the window's centre, a scale of 2 is used. For example, an
        // 800 × 600 point frame then gives 1600 × 1200.
        const double scale = screen ? screen->backingScaleFactor : 2.0;
        configuration.width = int(frame.width() * scale);
        configuration.height = int(frame.height() * scale);
        target.filter = ContentFilter::forWindow(m_pickedWindow->window);
        break;
    }
    case SourceKind::area: {
        if (!m_pickedAreaRect || !m_pickedAreaScreen)
            throw CaptureError::invalidSelection();
        const DisplayRecord* record = DisplayArea::record(content, *m_pickedAreaScreen);
        // A display that is gone from the shareable content makes the area pick unusable, so this
        // is reported as a bad selection.
        if (!record)
            throw CaptureError::invalidSelection();
        const QRectF rect = *m_pickedAreaRect;
        const double scale = m_pickedAreaScreen->backingScaleFactor;
        // Points are scaled by the pick screen's factor. A 400 × 300 area on a 2× screen records
        // 800 × 600 pixels of the display's source rect.
        configuration.width = int(rect.width() * scale);
        configuration.height = int(rect.height() * scale);
        configuration.sourceRect = DisplayArea::pointRect(rect, *m_pickedAreaScreen);
        target.filter = m_services.capture.displayFilter(*record, content);
        break;
    }
    }
    target.configuration = configuration;
    co_return target;
}

QCoro::Task<bool> RecordingPanelModel::requestMicIfNeeded()
{
    PermissionService& permissions = m_services.permissions;
    const QPointer<RecordingPanelModel> alive(this);
    // Both ask the sound server, which may take a while to answer.
    const bool granted = co_await runInBackground([&permissions] {
        return permissions.microphoneStatus() == MicrophoneSource::AuthorizationStatus::authorized
            || permissions.requestMicrophone();
    });
    if (!alive)
        co_return false;
    // The alert below appears only when access was refused or not given.
    if (granted)
        co_return true;

    m_services.workspace.activateApplication();
    AlertRequest alert;
    alert.title = QStringLiteral("Microphone permission has not been granted");
    alert.text = DesktopTerms::text(
        u"Grant it in System Settings › Privacy & Security › Microphone, or keep recording without microphone audio");
    alert.buttons = { DesktopTerms::text(u"Open System Settings"), QStringLiteral("Record Without Microphone"),
        QStringLiteral("Cancel") };
    alert.style = AlertRequest::Style::warning;
    // Button positions follow the buttons list. Button 0 opens the Microphone pane and cancels the
    // start. Button 1 switches the mic off for this and later recordings and continues. Cancel or
    // any other result cancels.
    switch (m_services.alerts.runModal(alert)) {
    case 0:
        permissions.openSettings(PermissionService::Pane::microphone);
        co_return false;
    case 1:
        setUseMic(false);
        co_return true;
    default:
        co_return false;
    }
}
