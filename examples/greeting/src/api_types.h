// [docs:api]
// The greeting API: the part of the client's login session the plug-in reads,
// the body of its POST route, what its routes answer and publish, and what it
// asks of the phrasebook service. Field names are the JSON names.
#pragma once

#include <string>

namespace Greeting::Api {

// The host's login session; the plug-in reads two of its fields.
struct LoginSession {
  std::string state;  // "SUCCEEDED" once signed in
  std::string username;
};

// POST /greeting/v1/welcome's body.
struct WelcomeRequest {
  std::string name;
  std::string language;
};

// What both routes answer, and what a welcome publishes.
struct Greeting {
  std::string text;
  std::string from;  // the signed-in user, or "" when nobody is
};

// The phrasebook service's method "phrase": the word of welcome in a language.
struct PhraseRequest {
  std::string language;
};
struct PhraseReply {
  std::string phrase;
};

}  // namespace Greeting::Api
// [docs:end]
