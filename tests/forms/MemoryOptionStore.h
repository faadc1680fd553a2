#pragma once
// An option store in memory that can be told to refuse a write or the
// commit, as a full disk or a key without rights would.

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "forms/AppOptions.h"

namespace farrowdeck::test {

class MemoryOptionStore final : public forms::OptionStore {
public:
    using Value = std::variant<std::int32_t, std::string>;
    std::map<std::string, Value> values;      // what is committed
    std::map<std::string, Value> pending;     // set, not yet committed
    std::string refuseWriteOf;                // this name's write fails
    bool refuseCommit = false;
    int commits = 0;

    std::optional<std::int32_t> number(const std::string& name) const override
    {
        const auto found = values.find(name);
        if (found == values.end() || !std::holds_alternative<std::int32_t>(found->second))
            return std::nullopt;
        return std::get<std::int32_t>(found->second);
    }
    std::optional<std::string> text(const std::string& name) const override
    {
        const auto found = values.find(name);
        if (found == values.end() || !std::holds_alternative<std::string>(found->second))
            return std::nullopt;
        return std::get<std::string>(found->second);
    }
    bool setNumber(const std::string& name, std::int32_t value) override { return set(name, value); }
    bool setText(const std::string& name, const std::string& value) override { return set(name, value); }
    bool commit() override
    {
        ++commits;
        if (refuseCommit)
            return false;
        for (auto& [name, value] : pending)
            values[name] = value;
        pending.clear();
        return true;
    }

private:
    bool set(const std::string& name, Value value)
    {
        if (name == refuseWriteOf)
            return false;
        pending[name] = std::move(value);
        return true;
    }
};

}  // namespace farrowdeck::test
