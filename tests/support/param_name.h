// A value made into a parameterised test's name: gtest takes letters,
// digits and underscores only, so every other character becomes '_'.
#pragma once

#include <cctype>
#include <string>

namespace wrtest {

inline std::string param_name(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

}  // namespace wrtest
