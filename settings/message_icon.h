// The icon of a message the program shows. It sits this low so that the core,
// which asks through an interface, and the controls, which draw the boxes,
// name the same thing. None is the bare box of a refused value.
#pragma once

namespace kv840 {

enum class MessageIcon { Error, Warning, Information, Question, None };

} // namespace kv840
