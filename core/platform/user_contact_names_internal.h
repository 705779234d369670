#pragma once
// Shared with user_contact_names.cpp and its test only.
#include <functional>
#include <optional>
#include <string>

struct UserContactCard {
  std::optional<std::string> givenName, familyName, nickname;
};

// Splits a full name ("Given Middle Family") into the given name (the first
// word) and the family name (the last word); a single word is the given name.
UserContactCard _UserContactNames_CardFromFullName(const std::string& fullName);

// Replaces the look-up of the user's card (nullptr restores the real one).
void _UserContactNames_SetSourceForTesting(std::function<UserContactCard()> source);
