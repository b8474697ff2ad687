#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

enum class PickedMediaKind { image, video };
enum class MediaPickSource { gallery, camera };

// The system's image and video picker of the phones: a photo or video from the gallery, or one
// taken with the camera (the rear camera preferred).
class MediaPicker {
public:
    virtual ~MediaPicker() = default;
    // The local path of the picked or recorded file; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickMedia(PickedMediaKind kind, MediaPickSource source) = 0;
};

// The channel the native host answers media picks on.
inline const QString mediaPickerChannelName = QStringLiteral("tessary/mediaPicker");

// The picker of the native host, reached through its method channel ("pickMedia" with "kind",
// "source" and "camera": "rear"; the answer is the file's path, or nothing). Throws
// MethodChannelError where no host answers (this build's desktop has none, and its add-content
// menu offers no media rows).
class HostMediaPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickMedia(PickedMediaKind kind, MediaPickSource source) override;
};

} // namespace tessary
