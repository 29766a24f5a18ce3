#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform {

// Stands in for the current-user registry hive. A group is a key path with
// forward slashes ("VELKFEDIT/ConnectInfo").
class Settings {
  public:
    virtual ~Settings() = default;
    virtual bool GroupExists(std::string_view group) = 0;
    virtual std::optional<std::string> Value(std::string_view group, std::string_view name) = 0;
    // false when the value could not be stored.
    virtual bool SetValue(std::string_view group, std::string_view name,
                          std::string_view value) = 0;
};

}  // namespace velk::platform
