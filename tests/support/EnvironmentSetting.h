// SPDX-License-Identifier: Apache-2.0
// An environment variable set or removed for one test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace ostrelo::testing {

// Sets or removes an environment variable and puts back what was there at the end.
class EnvironmentSetting {
  public:
    EnvironmentSetting(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* before = std::getenv(name))
            m_before = before;
        apply(value);
    }
    ~EnvironmentSetting() { apply(m_before); }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(m_name, value->c_str(), 1);
        else
            unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_before;
};

} // namespace ostrelo::testing
