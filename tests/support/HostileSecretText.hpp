#pragma once
// Texts crowded with the beginnings of secrets that never finish: what a
// model server's error body or a program's output can carry to make a
// matcher that retries every hit over the rest of the text take quadratic
// time. Each shape is one unit repeated; the test and the benchmark of the
// redactor share them.

#include <string>
#include <vector>

namespace korvex::testing {

struct HostileShape {
  const char* name;
  std::string unit;
};

inline const std::vector<HostileShape>& hostileSecretShapes() {
  static const std::vector<HostileShape> shapes = {
      {"secret", "secret"},
      {"passwd", "passwd"},
      {"api_key", "api_key"},
      {"token_blanks", "token  "},
      {"key_separator", "secret_key:"},
      {"jwt_start", "eyJ"},
      {"jwt_two_segments", "eyJabcdefghijkl.abcdefghijkl"},
      {"openai", "sk-"},
      {"anthropic", "sk-ant-"},
      {"github", "ghp_"},
      {"slack", "xoxb-"},
      {"google", "ya29."},
      {"aws", "AKIA"},
      {"bearer", "Bearer\t"},
      {"authorization", "authorization: "},
      {"url_user", "://a:b"},
      {"url_scheme", "://"},
      {"key_header", "-----BEGIN RSA PRIVATE KEY-----\n"},
      {"key_footer", "-----END RSA PRIVATE KEY-----"},
      {"hex_then_letter", "0123456789abcdefg"},
      {"base64_signs", "a+"},
      {"base64_tail", "QUJD+/="},
  };
  return shapes;
}

// The unit repeated to at least `bytes`.
inline std::string hostileText(const HostileShape& shape, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + shape.unit.size());
  while (out.size() < bytes) out += shape.unit;
  return out;
}

}  // namespace korvex::testing
