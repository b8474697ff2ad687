/*
 * Converts the paging state to JSON and back; the keys in toJson() and fromJson() must stay the
 * same for a written state to be readable.
 */
#include "browser/listing/PageInfo.h"

#include "platform/JsonFields.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

template<typename T>
Json orNull(const std::optional<T>& value)
{
    // Both branches are wrapped in Json because the conditional needs one common type.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json PageInfo::toJson() const
{
    Json json;
    json["current_page"] = orNull(currentPage);
    json["last_page"] = orNull(lastPage);
    // QString is no type the JSON library converts itself, so the token goes through a UTF-8
    // std::string.
    json["continuation_token"] = continuationToken ? Json(continuationToken->toStdString()) : Json(nullptr);
    json["has_next"] = orNull(hasNext);
    return json;
}

PageInfo PageInfo::fromJson(const Json& json)
{
    const JsonFields fields(json, QStringLiteral("Page info"));
    PageInfo info;
    info.currentPage = fields.optionalInteger("current_page");
    info.lastPage = fields.optionalInteger("last_page");
    info.continuationToken = fields.optionalText("continuation_token");
    info.hasNext = fields.optionalBool("has_next");
    return info;
}

} // namespace tessary
