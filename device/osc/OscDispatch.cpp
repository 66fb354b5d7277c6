/*
 * Turns an address and its typed arguments into a command or a refusal, keeping no state between
 * calls. The prefix is stripped first, the rest must match a name exactly, and that name picks the
 * argument check. Each result is built by accepted or refused, so a refusal carries a reason and
 * an acceptance leaves it null.
 */
#include "device/osc/OscDispatch.h"

#include <cmath>
#include <cstring>

namespace yoreva::device::osc {

namespace {

OscDispatch refused(const char* reason) {
  OscDispatch d;
  d.reason = reason;
  return d;
}

OscDispatch accepted(OscCommand::Kind kind) {
  OscDispatch d;
  d.accepted = true;
  d.command.kind = kind;
  return d;
}

bool is(const char* types, const char* expected) { return types && std::strcmp(types, expected) == 0; }

}  // namespace

OscDispatch DispatchOscMessage(const char* path, const char* types, lo_arg** argv, int argc) {
  if (!path) return refused("no address");
  constexpr char kPrefix[] = "/yoreva/";
  // sizeof counts the terminating NUL, so 8 characters are compared and "/yoreva/tempo" leaves
  // "tempo" as the name.
  if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return refused("unknown address");
  const char* name = path + sizeof kPrefix - 1;
  // A null type string counts as an empty one, but argc must agree.
  const bool none = (types == nullptr || types[0] == '\0') && argc == 0;
  const bool one = argc == 1 && argv && argv[0];
  using Kind = OscCommand::Kind;
  const auto plain = [&](Kind kind) { return none ? accepted(kind) : refused("wrong arguments"); };
  const auto index = [&](Kind kind) {
    // Testing one first keeps argv[0] from being read when it is absent; "ii" or "f" fails the
    // exact type match.
    if (!one || !is(types, "i")) return refused("wrong arguments");
    if (argv[0]->i < 0) return refused("index out of range");
    OscDispatch d = accepted(kind);
    d.command.index = argv[0]->i;
    return d;
  };
  if (std::strcmp(name, "start") == 0) return plain(Kind::Start);
  if (std::strcmp(name, "stop") == 0) return plain(Kind::Stop);
  if (std::strcmp(name, "next") == 0) return plain(Kind::Next);
  if (std::strcmp(name, "scene") == 0) return index(Kind::Scene);
  if (std::strcmp(name, "cue") == 0) return index(Kind::Cue);
  if (std::strcmp(name, "hit") == 0) return index(Kind::Hit);
  if (std::strcmp(name, "tempo") == 0) {
    if (!one) return refused("wrong arguments");
    float bpm = 0;
    if (is(types, "f")) {
      bpm = argv[0]->f;
    } else if (is(types, "i")) {
      bpm = static_cast<float>(argv[0]->i);
    } else {
      return refused("wrong arguments");
    }
    // NaN compares false with bpm <= 0, so isfinite is what stops it, along with positive
    // infinity.
    if (!std::isfinite(bpm) || bpm <= 0) return refused("tempo out of range");
    OscDispatch d = accepted(Kind::Tempo);
    d.command.tempo = bpm;
    return d;
  }
  return refused("unknown address");
}

}  // namespace yoreva::device::osc
