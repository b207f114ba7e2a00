// personaliser/identity.h: the program's name, version and the texts that name it.
#pragma once

#include "riveton_version.h"
#include "services/text.h"

#define RIVETON_NAME "RIVETON"

namespace personaliser {

using services::operator""_t;

inline constexpr services::Text PROGRAM_NAME = RIVETON_NAME ""_t;
inline constexpr services::Text VERSION_TEXT = RIVETON_VERSION_TEXT ""_t;

inline constexpr services::Text TITLE_LINE =
    RIVETON_NAME "  - Designed to Personalize your Offline Mail Replies"_t;
static_assert(TITLE_LINE.length == 60, "the title row has 60 characters");

// Row 3 of both screens is the name, a blank, the version and this notice.
inline constexpr services::Text NOTICE_TEXT = " Free software for offline mail readers."_t;
inline constexpr services::Text NOTICE_LINE =
    "Use it, copy it and share it freely; it comes with no warranty."_t;

// The licence, as the version request shows it and the documents name it.
inline constexpr services::Text LICENCE_LINE =
    "Copyright (c) 2026 the RIVETON developers. MIT (Expat) licence."_t;

}  // namespace personaliser
