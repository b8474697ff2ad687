#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

// The app's one notification channel.
struct NotificationChannel {
    static QString id() { return QStringLiteral("default"); }
    static QString name() { return QStringLiteral("default"); }
    static QString description() { return QStringLiteral("Default channel for the app."); }
};

// How Android shows each of the app's notifications.
struct AndroidNotificationDetails {
    QString channelId = NotificationChannel::id();
    QString channelName = NotificationChannel::name();
    QString channelDescription = NotificationChannel::description();
    int importance = 3; // the platform defaults
    int priority = 0;
    bool playSound = false;
    bool enableVibration = false;
    bool enableLights = false;
    QString category = QStringLiteral("social");
    bool autoCancel = true;
    bool ongoing = false;
    bool channelShowBadge = true;
    bool showWhen = true;
    bool onlyAlertOnce = false;
    // A determinate bar out of 100, only when a progress is given.
    bool showProgress = false;
    int maxProgress = 100;
    int progress = 0;
    bool fullScreenIntent = false;
    bool colorized = false;
    QString audioAttributesUsage = QStringLiteral("notification");

    bool operator==(const AndroidNotificationDetails&) const = default;
};

// progress: 0 to 100, or none for no progress bar.
AndroidNotificationDetails androidNotificationDetails(std::optional<int> progress = std::nullopt);

// The platform's local-notifications service. Only Android and iOS have one; the desktop build
// has none, and the service below is then a no-op layer.
class NotificationPlugin {
public:
    virtual ~NotificationPlugin() = default;
    // Starts the platform set-up; onTap receives the payload of a tapped notification.
    virtual void initialize(std::function<void(const QString& payload)> onTap) = 0;
    virtual QCoro::Task<> show(int id, QString title, std::optional<QString> body, std::optional<QString> payload,
                               AndroidNotificationDetails details) = 0;
    virtual QCoro::Task<> cancel(int id) = 0;
};

// Shows and cancels the app's local notifications and routes a tap to a screen.
class NotificationService {
public:
    explicit NotificationService(NotificationPlugin* plugin = nullptr) : plugin_(plugin) {}

    // On Android and iOS starts the plugin's set-up with the tap handler; does nothing on the
    // desktop and the web, where no notification is ever shown.
    void init();
    bool isInitialised() const { return initialised_; }

    // Shows (or replaces, for an id on screen) a notification; a random id from 0 to 9999 when
    // none is given. Does nothing where notifications were not initialised. The plugin's failures
    // reach the caller.
    QCoro::Task<> show(QString title, std::optional<int> id = std::nullopt, std::optional<QString> payload = std::nullopt,
                       std::optional<QString> body = std::nullopt, std::optional<int> progress = std::nullopt);
    QCoro::Task<> cancel(int id);

    // The tap handler: opens the screen the payload names (see notificationTapRoute).
    void onNotificationTap(const QString& payload);

    // Pushes a named route on the root navigator; set once the router exists.
    std::function<void(const QString& route)> pushRoute;

private:
    NotificationPlugin* plugin_;
    bool initialised_ = false;
};

} // namespace tessary
