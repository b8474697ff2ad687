/*
 * Translates the sync enums to and from text through one constant table per enum. EnumTable picks
 * the table by type, so the same templates serve all three enums, and the overloads of enumName
 * and enumText only forward to them. Lookups go through the table in order, in either direction.
 * An enum value without an entry is a programming error (std::logic_error), while an unknown name
 * is bad stored data (SyncRecordError).
 */
#include "sync/SyncEnums.h"

#include <array>
#include <utility>

namespace tessary {

namespace {

template<typename Enum, std::size_t N>
using Names = std::array<std::pair<Enum, const char*>, N>;

// The strings are what the databases hold, so renaming one makes enumFromName throw on rows
// already written. The size must equal the number of entries: fewer would leave trailing pairs
// with a null name, more would not compile.
constexpr Names<SyncMode, 6> syncModeNames{{
    {SyncMode::twoway, "twoway"},
    {SyncMode::tolocal, "tolocal"},
    {SyncMode::tolocal_keepdeleted, "tolocal_keepdeleted"},
    {SyncMode::tocloud, "tocloud"},
    {SyncMode::tocloud_keepdeleted, "tocloud_keepdeleted"},
    {SyncMode::tocloud_compat, "tocloud_compat"},
}};

constexpr Names<ConflictType, 8> conflictTypeNames{{
    {ConflictType::deleted_locally_remote_exists, "deleted_locally_remote_exists"},
    {ConflictType::different_versions, "different_versions"},
    {ConflictType::different_versions_encryption, "different_versions_encryption"},
    {ConflictType::different_versions_multipart, "different_versions_multipart"},
    {ConflictType::remote_update_local_changed, "remote_update_local_changed"},
    {ConflictType::deleted_remotely_local_noinfo, "deleted_remotely_local_noinfo"},
    {ConflictType::deleted_remotely_local_untracked, "deleted_remotely_local_untracked"},
    {ConflictType::deleted_remotely_local_unknown, "deleted_remotely_local_unknown"},
}};

constexpr Names<ConflictResolution, 6> conflictResolutionNames{{
    {ConflictResolution::upload, "upload"},
    {ConflictResolution::download, "download"},
    {ConflictResolution::remote_delete, "remote_delete"},
    {ConflictResolution::local_delete, "local_delete"},
    {ConflictResolution::ignore, "ignore"},
    {ConflictResolution::assume_unverified_hash_correct, "assume_unverified_hash_correct"},
}};

// The table of an enum and the name of the enum itself.
template<typename Enum>
struct EnumTable;

// Only the specializations have a body, so using the lookups with an enum that has no table fails
// to compile.
template<>
struct EnumTable<SyncMode> {
    static constexpr const auto& names = syncModeNames;
    static constexpr const char* type = "SyncMode";
};

template<>
struct EnumTable<ConflictType> {
    static constexpr const auto& names = conflictTypeNames;
    static constexpr const char* type = "ConflictType";
};

template<>
struct EnumTable<ConflictResolution> {
    static constexpr const auto& names = conflictResolutionNames;
    static constexpr const char* type = "ConflictResolution";
};

template<typename Enum>
QString nameOf(Enum value)
{
    for (const auto& [candidate, name] : EnumTable<Enum>::names) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    throw std::logic_error("enum value without a name");
}

// SyncMode::tolocal gives "SyncMode", a dot and "tolocal", that is "SyncMode.tolocal".
template<typename Enum>
QString textOf(Enum value)
{
    return QString::fromLatin1(EnumTable<Enum>::type) + u'.' + nameOf(value);
}

} // namespace

QString enumName(SyncMode mode)
{
    return nameOf(mode);
}

QString enumName(ConflictType type)
{
    return nameOf(type);
}

QString enumName(ConflictResolution resolution)
{
    return nameOf(resolution);
}

QString enumText(SyncMode mode)
{
    return textOf(mode);
}

QString enumText(ConflictType type)
{
    return textOf(type);
}

QString enumText(ConflictResolution resolution)
{
    return textOf(resolution);
}

template<typename Enum>
Enum enumFromName(const QString& name)
{
    // The match is exact, case included: "twoway" is found, "TwoWay" ends in the throw.
    for (const auto& [value, candidate] : EnumTable<Enum>::names) {
        if (name == QLatin1String(candidate))
            return value;
    }
    throw SyncRecordError(("No " + QString::fromLatin1(EnumTable<Enum>::type) + " value named \"" + name + "\"")
                              .toStdString());
}

// The template's body is visible only here, so other sources can link against it only for the
// enums instantiated below; a new enum needs its own line.
template SyncMode enumFromName<SyncMode>(const QString&);
template ConflictType enumFromName<ConflictType>(const QString&);
template ConflictResolution enumFromName<ConflictResolution>(const QString&);

} // namespace tessary
