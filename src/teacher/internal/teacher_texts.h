// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// The teacher's programs' refusals of their command line, in UTF-8.

namespace grating::teacher_texts {

// A focal length the entry would refuse: the first part, the text as given in quotes, the second.
inline constexpr std::string_view kFocalLengthRefused =
    "Некорректно задано фокусное расстояние линзы: \"";
inline constexpr std::string_view kFocalLengthRefusedWhy =
    "\". Нужно число от 0.25 до 0.35 (метра), как в упражнении.";

}  // namespace grating::teacher_texts
