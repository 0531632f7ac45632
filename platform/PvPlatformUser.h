/// Who runs the program.
#pragma once

#include <string>

/// The login name of the effective user, from the password database, in UTF-8; empty when it has no entry.
std::string pvLoginName();
