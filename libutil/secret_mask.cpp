// Finding and hiding a known secret in a message.
#include "libutil/secret_mask.h"

#include <algorithm>

namespace {

bool IsQuote(char C) {
  return C == '\'' || C == '"' || C == '`';
}

constexpr std::string_view Ellipses[] = {"...", "\u2026"};

// Whether a quoted fragment may end at At: the text ends, a quote follows, or the mark of a
// cut ("near 'select ...'").
bool FragmentEndsAt(std::string_view Text, std::size_t At) {
  if (At == Text.size() || IsQuote(Text[At])) return true;
  for (const std::string_view Mark : Ellipses)
    if (Text.substr(At).starts_with(Mark)) return true;
  return false;
}

// Whether a quoted fragment may begin at At.
bool FragmentBeginsAt(std::string_view Text, std::size_t At) {
  if (At == 0 || IsQuote(Text[At - 1])) return true;
  for (const std::string_view Mark : Ellipses)
    if (Text.substr(0, At).ends_with(Mark)) return true;
  return false;
}

}  // namespace

std::vector<TSecretRange> FindSecret(std::string_view Text, std::string_view Secret) {
  std::vector<TSecretRange> Found;
  if (Secret.empty()) return Found;
  for (std::size_t At = Text.find(Secret); At != std::string_view::npos;
       At = Text.find(Secret, At + 1))
    Found.emplace_back(At, At + Secret.size());
  if (Secret.size() <= MinSecretPiece) return Found;
  const std::size_t Longest = Secret.size() - 1;  // the whole secret is found above
  for (std::size_t Edge = 0; Edge <= Text.size(); ++Edge) {
    // A beginning of the secret that ends at Edge, where a fragment may end.
    if (FragmentEndsAt(Text, Edge)) {
      for (std::size_t Length = std::min(Longest, Edge); Length >= MinSecretPiece; --Length) {
        if (Text.substr(Edge - Length, Length) == Secret.substr(0, Length)) {
          Found.emplace_back(Edge - Length, Edge);
          break;
        }
      }
    }
    // An end of the secret that begins at Edge, where a fragment may begin.
    if (Edge < Text.size() && FragmentBeginsAt(Text, Edge)) {
      for (std::size_t Length = std::min(Longest, Text.size() - Edge); Length >= MinSecretPiece;
           --Length) {
        if (Text.substr(Edge, Length) == Secret.substr(Secret.size() - Length)) {
          Found.emplace_back(Edge, Edge + Length);
          break;
        }
      }
    }
  }
  return Found;
}

std::vector<TSecretRange> JoinedRanges(std::vector<TSecretRange> Ranges) {
  std::sort(Ranges.begin(), Ranges.end());
  std::vector<TSecretRange> Joined;
  for (const TSecretRange& R : Ranges) {
    if (R.second <= R.first) continue;
    if (!Joined.empty() && R.first <= Joined.back().second)
      Joined.back().second = std::max(Joined.back().second, R.second);
    else
      Joined.push_back(R);
  }
  return Joined;
}

std::string HideRanges(std::string Text, std::vector<TSecretRange> Ranges) {
  const std::vector<TSecretRange> Joined = JoinedRanges(std::move(Ranges));
  for (auto It = Joined.rbegin(); It != Joined.rend(); ++It) {
    if (It->first >= Text.size()) continue;
    Text.replace(It->first, std::min(It->second, Text.size()) - It->first, "****");
  }
  return Text;
}

std::string MaskSecret(std::string Message, std::string_view Secret) {
  std::vector<TSecretRange> Found = FindSecret(Message, Secret);
  if (Found.empty()) return Message;
  return HideRanges(std::move(Message), std::move(Found));
}
