#pragma once
#include <string_view>

namespace Quarrow::User::Data {

/// The display name under which the game's stored classes live, as the .NET runtime names a library.
inline constexpr std::string_view kCodeLibrary = "Quarrow, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

}
