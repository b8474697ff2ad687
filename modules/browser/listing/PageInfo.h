#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// The paging state of the listing on screen. Database listings fill the page numbers, remote
// listings the continuation token and the has-next flag; a fresh one has all four absent.
struct PageInfo {
    std::optional<qint64> currentPage; // 1-based
    std::optional<qint64> lastPage;
    std::optional<QString> continuationToken;
    std::optional<bool> hasNext;

    // {"current_page", "last_page", "continuation_token", "has_next"}, absent values as null.
    nlohmann::ordered_json toJson() const;
    // Each member optional (null counts as absent); a member of the wrong kind throws
    // JsonFieldError (platform/JsonFields.h) naming it.
    static PageInfo fromJson(const nlohmann::ordered_json& json);

    bool operator==(const PageInfo&) const = default;
};

} // namespace tessary
