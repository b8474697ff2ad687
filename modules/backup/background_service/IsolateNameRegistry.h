#pragma once

#include "backup/background_service/IsolatePorts.h"

#include <QString>
#include <optional>

namespace tessary {

// The process-wide table of send ports by name, through which isolates that share nothing else
// find each other. Thread-safe.
namespace IsolateNameRegistry {

// False when the name is taken already.
bool registerPortWithName(const SendPort& port, const QString& name);
std::optional<SendPort> lookupPortByName(const QString& name);
// False when no port was registered under the name, or (with `expected`) another one is.
bool removePortNameMapping(const QString& name, const std::optional<SendPort>& expected = std::nullopt);

} // namespace IsolateNameRegistry

} // namespace tessary
