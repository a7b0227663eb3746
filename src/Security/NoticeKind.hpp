#pragma once
// The kind of a notice under the input line, in rising severity.

namespace korvex {

enum class NoticeKind { info, warning, error };

}  // namespace korvex
