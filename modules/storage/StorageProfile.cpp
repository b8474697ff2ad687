/*
 * Converts storage profiles and lists of them to and from JSON, as trees or as compact text, and
 * edits a list by profile identity. Writing goes from profile to tree to text; reading parses the
 * text, wraps the tree in JsonFields and fills a profile field by field. The text functions hold
 * the tree in WipedJson, which zeroes its strings when it goes, whereas a caller that handles a
 * bare tree has to see to that itself. Syntax and field errors in stored data reach the caller as
 * StorageProfileError.
 */
#include "storage/StorageProfile.h"

#include "platform/JsonFields.h"
#include "platform/SecretBytes.h"

namespace tessary {

using Json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// An absent value becomes null instead of a missing member, so the set of keys does not depend on
// which fields are filled.
Json optionalJson(const std::optional<QString>& value)
{
    return value ? Json(utf8(*value)) : Json();
}

template<typename T>
Json optionalJson(const std::optional<T>& value)
{
    return value ? Json(*value) : Json();
}

Json secretJson(const SharedSecret& secret)
{
    // The length is given explicitly, since the data of a view need not end in a zero byte.
    return Json(std::string(secret.view().data(), size_t(secret.size())));
}

Json optionalJson(const std::optional<SharedSecret>& value)
{
    return value ? secretJson(*value) : Json();
}

Json base64Json(const SharedSecret& secret)
{
    // fromRawData borrows the secret's bytes, so no second raw copy is left behind; the Base64
    // array is wiped once the tree has its own text.
    QByteArray base64 = QByteArray::fromRawData(secret.view().data(), secret.size()).toBase64();
    Json json(base64.toStdString());
    wipe(base64);
    return json;
}

// A profile's JSON holds its keys in strings the tree owns: zeroed before the tree is freed.
void wipeStrings(Json& json)
{
    // get_ref reaches the string inside the tree, where get would return a copy and leave the
    // original as it was. Arrays and objects are walked recursively; for an object this visits the
    // values, not the key names.
    if (json.is_string())
        wipe(json.get_ref<std::string&>());
    else if (json.is_structured())
        for (Json& member : json)
            wipeStrings(member);
}

// A JSON tree that wipes its strings when it goes, however the reading or writing ends.
struct WipedJson {
    Json json;
    ~WipedJson() { wipeStrings(json); }
};

// A stored profile's keys, read from the tree's own string into a holder with no QString on the
// way.
std::optional<SharedSecret> optionalSecret(const JsonFields& fields, const char* key)
{
    const std::optional<QByteArrayView> text = fields.optionalUtf8(key);
    if (!text)
        return std::nullopt;
    // The master key stays as its Base64 text and is not decoded, which matches how secretJson
    // writes it.
    return SecretBytes(*text);
}

// Unlike optionalSecret, this decodes the text. An absent field gives an empty secret, while text
// that does not decode throws an error naming the field but not its value.
SharedSecret base64Secret(const JsonFields& fields, const char* key)
{
    const std::optional<QByteArrayView> text = fields.optionalUtf8(key);
    if (!text)
        return {};
    auto bytes = decodeBase64AnyAlphabet(*text);
    if (!bytes)
        throw StorageProfileError(std::string("A stored profile's \"") + key + "\" is not valid Base64");
    return SecretBytes::take(std::move(*bytes));
}

StorageProfile readProfile(const JsonFields& reader)
{
    // The stored id is only checked: identity is always recomputed from the fields.
    if (!decodeBase64AnyAlphabet(reader.requiredText("id")))
        throw StorageProfileError("A stored profile's \"id\" is not valid Base64");

    StorageProfile profile;
    profile.profileName = reader.optionalText("profileName");
    profile.bucketName = reader.requiredText("bucketName");
    profile.keyId = reader.requiredText("keyId");
    profile.applicationKey = reader.requiredText("applicationKey");
    profile.endpoint = reader.requiredText("endpoint");
    // A profile stored without these two fields gets TLS and port 443 as present values, so
    // profileDigest finds useSSL set. host gets no such default and stays absent.
    profile.useSSL = reader.optionalBool("useSSL").value_or(true);
    profile.port = reader.optionalInteger("port").value_or(443);
    profile.host = reader.optionalText("host");
    profile.region = reader.optionalText("region");
    profile.encryptionKey = optionalSecret(reader, "encryptionKey");
    profile.rcloneDerivedKey = base64Secret(reader, "rcloneDerivedKey");
    // Eighty bytes are 108 Base64 characters. Valid Base64 of another length, say 79 bytes, only
    // clears this field, while invalid Base64 has already failed the whole read in base64Secret.
    if (!profile.hasDerivedKey())
        profile.rcloneDerivedKey = {}; // "" (written for an absent key) or a damaged value
    // Flags that were not stored stay absent here, so saving the profile again does not turn a
    // reader's default into a stored choice.
    profile.filepathEncryptionEnabled = reader.optionalBool("filepathEncryptionEnabled");
    profile.etagValidationWorks = reader.optionalBool("etagValidationWorks");
    profile.softDeleteEnabled = reader.optionalBool("softDeleteEnabled");
    profile.supportVersioning = reader.optionalBool("supportVersioning");
    profile.md5VerificationEnabled = reader.optionalBool("md5VerificationEnabled");
    profile.multipartUploadEnabled = reader.optionalBool("multipartUploadEnabled");
    profile.managedUserId = reader.optionalText("managedUserId");
    profile.managedUserEmail = reader.optionalText("managedUserEmail");
    profile.totpFactorId = reader.optionalText("totpFactorId");
    profile.sessionFetchTimestamp = reader.optionalInteger("sessionFetchTimestamp");
    profile.storageUsageFetchTimestamp = reader.optionalInteger("storageUsageFetchTimestamp");
    profile.storageUsageCurrentBytes = reader.optionalInteger("storageUsageCurrentBytes");
    profile.storageUsageVersionedBytes = reader.optionalInteger("storageUsageVersionedBytes");
    profile.storageUsageBytesAvailable = reader.optionalInteger("storageUsageBytesAvailable");
    profile.lastUsed = reader.optionalInteger("lastUsed");
    return profile;
}

// Parses and then wipes the text (when this holds its only copy) and the UTF-8 copy made here.
Json parseJsonText(QString text, const char* what)
{
    std::string utf8 = text.toStdString();
    wipe(text);
    try {
        // The tree gets its own copies of the strings, so the input can be wiped as soon as
        // parsing ends.
        Json json = Json::parse(utf8);
        wipe(utf8);
        return json;
    } catch (const Json::parse_error&) {
        wipe(utf8);
        // The parser's own message quotes the text around the fault, which may hold secrets.
        throw StorageProfileError(std::string(what) + " is not valid JSON");
    }
}

QString jsonText(const Json& json)
{
    // An indent of -1 gives compact text. The replace handler turns invalid UTF-8 into U+FFFD
    // where the default one would throw; secretJson puts bytes into the tree unchecked, so such
    // input can get this far.
    std::string utf8 = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    QString text = QString::fromStdString(utf8);
    wipe(utf8);
    return text;
}

} // namespace

Json profileToJson(const StorageProfile& profile)
{
    // ordered_json keeps members in the order of their first assignment, so moving one of these
    // lines changes the stored text.
    Json json;
    // Without managedUserId the id comes from the digest, which needs host and useSSL; a profile
    // lacking either throws here and cannot be written.
    json["id"] = utf8(profileId(profile));
    json["profileName"] = optionalJson(profile.profileName);
    json["bucketName"] = utf8(profile.bucketName);
    json["keyId"] = utf8(profile.keyId);
    json["applicationKey"] = utf8(profile.applicationKey);
    json["endpoint"] = utf8(profile.endpoint);
    json["useSSL"] = optionalJson(profile.useSSL);
    json["port"] = optionalJson(profile.port);
    json["host"] = optionalJson(profile.host);
    json["region"] = optionalJson(profile.region);
    json["encryptionKey"] = optionalJson(profile.encryptionKey);
    // A missing derived key, or one that is not 80 bytes long, is written as an empty string and
    // not as null; readProfile turns that back into an empty holder.
    json["rcloneDerivedKey"] = profile.hasDerivedKey() ? base64Json(profile.rcloneDerivedKey) : Json("");
    json["filepathEncryptionEnabled"] = optionalJson(profile.filepathEncryptionEnabled);
    json["etagValidationWorks"] = optionalJson(profile.etagValidationWorks);
    json["softDeleteEnabled"] = optionalJson(profile.softDeleteEnabled);
    json["supportVersioning"] = optionalJson(profile.supportVersioning);
    json["md5VerificationEnabled"] = optionalJson(profile.md5VerificationEnabled);
    json["multipartUploadEnabled"] = optionalJson(profile.multipartUploadEnabled);
    json["managedUserId"] = optionalJson(profile.managedUserId);
    json["managedUserEmail"] = optionalJson(profile.managedUserEmail);
    json["totpFactorId"] = optionalJson(profile.totpFactorId);
    json["sessionFetchTimestamp"] = optionalJson(profile.sessionFetchTimestamp);
    json["storageUsageFetchTimestamp"] = optionalJson(profile.storageUsageFetchTimestamp);
    json["storageUsageCurrentBytes"] = optionalJson(profile.storageUsageCurrentBytes);
    json["storageUsageVersionedBytes"] = optionalJson(profile.storageUsageVersionedBytes);
    json["storageUsageBytesAvailable"] = optionalJson(profile.storageUsageBytesAvailable);
    json["lastUsed"] = optionalJson(profile.lastUsed);
    return json;
}

StorageProfile profileFromJson(const Json& json)
{
    // Field errors are converted here so that callers catch one type; a StorageProfileError thrown
    // inside readProfile passes through unchanged.
    try {
        return readProfile(JsonFields(json, QStringLiteral("A stored profile")));
    } catch (const JsonFieldError& error) {
        throw StorageProfileError(error.what());
    }
}

QString profileToJsonText(const StorageProfile& profile)
{
    // The temporary lives to the end of the full expression, so the tree is wiped after jsonText
    // has read it, and also when jsonText throws.
    return jsonText(WipedJson{profileToJson(profile)}.json);
}

StorageProfile profileFromJsonText(QString text)
{
    // The tree has to outlive the reading, because JsonFields hands out views into its strings;
    // the temporary is wiped only once the profile has been built.
    return profileFromJson(WipedJson{parseJsonText(std::move(text), "A stored profile")}.json);
}

// A saved profile moves to the end: upserting a changed A into [A, B] gives [B, A]. The argument
// must not refer to an element of profiles, since remove may destroy or shift that element before
// append reads it.
void StorageProfileList::upsert(const StorageProfile& profile)
{
    remove(profile);
    profiles.append(profile);
}

void StorageProfileList::remove(const StorageProfile& profile)
{
    // Taken before anything is removed, so a profile whose id cannot be computed throws with the
    // list unchanged. Each entry's id is recomputed for the comparison; when none matches, nothing
    // happens.
    const QString id = profileId(profile);
    profiles.removeIf([&id](const StorageProfile& entry) { return profileId(entry) == id; });
}

Json StorageProfileList::toJson() const
{
    // Starting from an explicit array makes an empty list come out as [], where a default Json
    // would be null, which profileListFromJson rejects.
    auto entries = Json::array();
    for (const auto& profile : profiles)
        entries.push_back(profileToJson(profile));
    Json json;
    json["profiles"] = std::move(entries);
    return json;
}

StorageProfileList profileListFromJson(const Json& json)
{
    // find is used only on an object; anything else yields end(), so the single test below covers
    // a wrong root type, a missing member and a member that is not an array.
    auto it = json.is_object() ? json.find("profiles") : json.end();
    if (it == json.end() || !it->is_array())
        throw StorageProfileError("The stored profile list has no \"profiles\" list");
    StorageProfileList list;
    // One unreadable entry throws and rejects the whole list, so a caller does not get a partial
    // list that it might save over the full one. An empty array is valid.
    for (const auto& entry : *it)
        list.profiles.append(profileFromJson(entry));
    return list;
}

StorageProfileList profileListFromJsonText(QString text)
{
    return profileListFromJson(WipedJson{parseJsonText(std::move(text), "The stored profile list")}.json);
}

QString profileListToJsonText(const StorageProfileList& list)
{
    // This one tree holds the keys of all the profiles, and the temporary wipes them together.
    return jsonText(WipedJson{list.toJson()}.json);
}

} // namespace tessary
