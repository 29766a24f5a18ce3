/*
 * Keeps all settings in one map under the key group, slash, name, the form that lookup, storing
 * and the group test share. Tests can fill or inspect the map directly.
 */
#pragma once

#include <map>
#include <string>

#include "platform/settings.h"

namespace velk::test {

// Settings held in memory; failWrites makes every SetValue fail.
class MemorySettings : public platform::Settings {
  public:
    bool GroupExists(std::string_view group) override {
        // With the slash in the prefix, a group "Port" is not found through a key of "Port2".
        std::string prefix = std::string(group) + "/";
        for (const auto& [k, v] : values)
            if (k.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::optional<std::string> Value(std::string_view group, std::string_view name) override {
        auto it = values.find(std::string(group) + "/" + std::string(name));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool SetValue(std::string_view group, std::string_view name, std::string_view value) override {
        // Refused before the map is touched, so the old value stays.
        if (failWrites)
            return false;
        values[std::string(group) + "/" + std::string(name)] = std::string(value);
        return true;
    }
    std::map<std::string, std::string> values;
    bool failWrites = false;
};

}  // namespace velk::test
