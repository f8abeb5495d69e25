// The names the player writes into files it makes (the text chunks of
// screenshots): product, maker and the maker's web address.
#pragma once

namespace product
{
constexpr const char* kName = "Quorvellan";
constexpr const char* kAuthor = "Quorvellan Team";
constexpr const char* kAddress = "https://quorvellan.example/";
} // namespace product
