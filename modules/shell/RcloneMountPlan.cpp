/*
 * Turns a storage profile into the settings, source and arguments of an rclone mount. Each plan
 * has an S3 remote; a profile with an encryption key gets a crypt remote layered over that
 * remote's bucket path. The arguments name remotes that are defined just in the environment, so
 * both must go to the same child process. A name is checked before any variable is built from it.
 */
#include "shell/RcloneMountPlan.h"

#include "platform/SecretBytes.h"
#include "shell/RcloneObscure.h"

#include <QRegularExpression>

namespace tessary {

namespace {

// The characters rclone accepts in a remote name (after our fixed prefix, so never a leading
// "-" or blank); they are also safe in an environment variable name.
void requireRemoteName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral(R"(^[A-Za-z0-9_.+@-]+$)"));
    if (!allowed.match(name).hasMatch())
        throw RcloneRemoteNameError("The profile's id cannot name an rclone remote");
}

void add(RcloneMountPlan& plan, const QString& remote, const QString& option, const QString& value)
{
    plan.settings.append({rcloneConfigVariable(remote, option), value});
}

SecretBytes masterKeyBytes(const SecretBytes& encryptionKey)
{
    // Wraps the encoded key without copying it, so this view must not outlive encryptionKey.
    const QByteArray text = QByteArray::fromRawData(encryptionKey.data(), encryptionKey.size());
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    SecretBytes key = SecretBytes::take(std::move(decoded.decoded));
    // Moving the bytes out leaves the decoding status intact. Empty text decodes without an error,
    // hence the separate check for an empty key.
    if (!decoded || key.isEmpty())
        throw std::invalid_argument("The profile's master key is not valid Base64");
    return key;
}

} // namespace

QString rcloneConfigVariable(const QString& remote, const QString& option)
{
    // Remote "tessary_auto_ab-1" with option "type" gives RCLONE_CONFIG_TESSARY_AUTO_AB-1_TYPE.
    return QStringLiteral("RCLONE_CONFIG_") + remote.toUpper() + QLatin1Char('_') + option.toUpper();
}

QString rcloneEndpoint(const StorageProfile& profile)
{
    // An unset useSSL counts as true, so a bare host is changed only when TLS is explicitly off.
    if (profile.endpoint.contains(QStringLiteral("://")) || profile.useSSL.value_or(true))
        return profile.endpoint;
    return QStringLiteral("http://") + profile.endpoint;
}

RcloneMountPlan rcloneMountPlan(const StorageProfile& profile)
{
    RcloneMountPlan plan;
    plan.s3Remote = s3RemotePrefix + profileShortIdWithoutKey(profile);
    requireRemoteName(plan.s3Remote);
    add(plan, plan.s3Remote, QStringLiteral("type"), QStringLiteral("s3"));
    add(plan, plan.s3Remote, QStringLiteral("provider"), QStringLiteral("Other"));
    add(plan, plan.s3Remote, QStringLiteral("access_key_id"), profile.keyId);
    add(plan, plan.s3Remote, QStringLiteral("secret_access_key"), profile.applicationKey);
    add(plan, plan.s3Remote, QStringLiteral("endpoint"), rcloneEndpoint(profile));
    // An unset or empty region is left out, so rclone applies its own default.
    if (profile.region && !profile.region->isEmpty())
        add(plan, plan.s3Remote, QStringLiteral("region"), *profile.region);
    const QString bucketPath = plan.s3Remote + QLatin1Char(':') + profile.bucketName;
    // Without a key the plan ends here: for bucket "docs" the source is the S3 remote's name
    // followed by ":docs", and cryptRemote stays unset.
    if (!profile.encryptionKey) {
        plan.source = bucketPath;
        return plan;
    }

    const QString crypt = cryptRemotePrefix + profileShortId(profile);
    requireRemoteName(crypt);
    plan.cryptRemote = crypt;
    plan.source = crypt + QLatin1Char(':');
    add(plan, crypt, QStringLiteral("type"), QStringLiteral("crypt"));
    // The crypt remote already points at the bucket, so its source needs nothing after the colon.
    add(plan, crypt, QStringLiteral("remote"), bucketPath);
    // No second password: rclone's default salt, the one the app derives its keys with.
    const SecretBytes password = masterKeyBytes(profile.encryptionKey->bytes());
    add(plan, crypt, QStringLiteral("password"), obscureRclonePassword(password.view()));
    // One flag drives both file and directory names, and unset means names stay readable. The
    // encoding matters only for encrypted names, so it is written just in that case.
    const bool encryptNames = profile.filepathEncryptionEnabled.value_or(false);
    add(plan, crypt, QStringLiteral("filename_encryption"),
        encryptNames ? QStringLiteral("standard") : QStringLiteral("off"));
    add(plan, crypt, QStringLiteral("directory_name_encryption"),
        encryptNames ? QStringLiteral("true") : QStringLiteral("false"));
    // With unencrypted names rclone would append ".bin" to the object names by default.
    add(plan, crypt, QStringLiteral("suffix"), QStringLiteral("none"));
    if (encryptNames)
        add(plan, crypt, QStringLiteral("filename_encoding"), QStringLiteral("base64"));
    return plan;
}

QStringList RcloneMountPlan::mountArguments(const QString& mountPoint, bool daemon) const
{
    QStringList arguments{QStringLiteral("mount")};
    if (daemon)
        arguments.append(QStringLiteral("--daemon"));
    // Files opened for writing are buffered on disk before upload, which lets programs seek and
    // rewrite in them.
    arguments << QStringLiteral("--vfs-cache-mode") << QStringLiteral("writes") << QStringLiteral("--") << source
              << mountPoint;
    return arguments;
}

QProcessEnvironment RcloneMountPlan::environment(QProcessEnvironment base) const
{
    // A setting replaces a variable of the same name in base, which is the caller's copy.
    for (const auto& [name, value] : settings)
        base.insert(name, value);
    return base;
}

} // namespace tessary
