// enet: reliable UDP over libenet.
//   local host = enet.host_create("127.0.0.1:0" [, peers [, channels [, in_bw [, out_bw]]]])
//                -- nil address: a client host that binds no port; "*:port" binds every interface
//   local peer = host:connect("127.0.0.1:7000" [, channels [, data]])
//   local ev = host:service([timeout_ms])  -- nil, or {type = "connect"|"disconnect"|"receive",
//                                          --  peer = peer, data = string (receive) or number, channel = n}
//   host:check_events()  host:flush()  host:broadcast(data [, channel [, flag]])
//   host:get_socket_address() -> "ip:port"   host:destroy()
//   peer:send(data [, channel [, flag]])  -- flag "reliable" (default), "unsequenced" or "unreliable"
//   peer:disconnect([data])  peer:disconnect_now([data])  peer:disconnect_later([data])  peer:reset()
//   peer:state() -> name   peer:round_trip_time()   peer:index()   peer:connect_id()
// A peer whose host was destroyed raises "enet: host destroyed" on use. The same peer always comes
// back as the same userdata, so peers can be table keys.
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

constexpr const char* kHostMeta = "enet.host";
constexpr const char* kPeerMeta = "enet.peer";

struct HostBox {
  ENetHost* host;
};
struct PeerBox {
  ENetPeer* peer;
  HostBox* owner;
};

void EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() == 0) std::atexit(enet_deinitialize);
  });
}

// "ip:port", "*:port" or "host:port"; false and a message on bad input.
bool ParseAddress(lua_State* L, const char* text, ENetAddress* out) {
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr || colon == text) {
    lua_pushfstring(L, "enet: bad address '%s' (want host:port)", text);
    return false;
  }
  char name[256];
  const size_t n = static_cast<size_t>(colon - text);
  if (n >= sizeof name) {
    lua_pushstring(L, "enet: address too long");
    return false;
  }
  std::memcpy(name, text, n);
  name[n] = '\0';
  char* end = nullptr;
  const long port = std::strtol(colon + 1, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) {
    lua_pushfstring(L, "enet: bad port in '%s'", text);
    return false;
  }
  out->port = static_cast<enet_uint16>(port);
  if (std::strcmp(name, "*") == 0) {
    out->host = ENET_HOST_ANY;
  } else if (enet_address_set_host(out, name) != 0) {
    lua_pushfstring(L, "enet: cannot resolve '%s'", name);
    return false;
  }
  return true;
}

HostBox* CheckHost(lua_State* L, int idx) {
  auto* box = static_cast<HostBox*>(luaL_checkudata(L, idx, kHostMeta));
  if (box->host == nullptr) luaL_error(L, "enet: host destroyed");
  return box;
}

ENetPeer* CheckPeer(lua_State* L, int idx) {
  auto* box = static_cast<PeerBox*>(luaL_checkudata(L, idx, kPeerMeta));
  if (box->owner->host == nullptr) luaL_error(L, "enet: host destroyed");
  return box->peer;
}

// Pushes the one userdata of this peer; the host userdata must be at host_idx.
void PushPeer(lua_State* L, int host_idx, ENetPeer* peer) {
  host_idx = lua_absindex(L, host_idx);
  lua_getiuservalue(L, host_idx, 1);  // peers table
  if (lua_rawgetp(L, -1, peer) == LUA_TUSERDATA) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* box = static_cast<PeerBox*>(lua_newuserdatauv(L, sizeof(PeerBox), 1));
  box->peer = peer;
  box->owner = static_cast<HostBox*>(lua_touserdata(L, host_idx));
  luaL_setmetatable(L, kPeerMeta);
  lua_pushvalue(L, host_idx);
  lua_setiuservalue(L, -2, 1);  // keeps the host alive while the peer is
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, peer);
  lua_remove(L, -2);
}

enet_uint32 PacketFlag(lua_State* L, int idx) {
  const char* flag = luaL_optstring(L, idx, "reliable");
  if (std::strcmp(flag, "reliable") == 0) return ENET_PACKET_FLAG_RELIABLE;
  if (std::strcmp(flag, "unsequenced") == 0) return ENET_PACKET_FLAG_UNSEQUENCED;
  if (std::strcmp(flag, "unreliable") == 0) return 0;
  return static_cast<enet_uint32>(luaL_argerror(L, idx, "flag must be reliable, unsequenced or unreliable"));
}

ENetPacket* MakePacket(lua_State* L, int idx, int flag_idx) {
  size_t n = 0;
  const char* data = luaL_checklstring(L, idx, &n);
  const enet_uint32 flag = PacketFlag(L, flag_idx);
  return enet_packet_create(data, n, flag);
}

int HostCreate(lua_State* L) {
  EnsureInitialised();
  ENetAddress address{};
  const bool bind = !lua_isnoneornil(L, 1);
  if (bind && !ParseAddress(L, luaL_checkstring(L, 1), &address)) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  const auto peers = static_cast<size_t>(luaL_optinteger(L, 2, 64));
  const auto channels = static_cast<size_t>(luaL_optinteger(L, 3, 1));
  const auto in_bw = static_cast<enet_uint32>(luaL_optinteger(L, 4, 0));
  const auto out_bw = static_cast<enet_uint32>(luaL_optinteger(L, 5, 0));
  auto* box = static_cast<HostBox*>(lua_newuserdatauv(L, sizeof(HostBox), 1));
  box->host = nullptr;
  luaL_setmetatable(L, kHostMeta);
  lua_newtable(L);
  lua_setiuservalue(L, -2, 1);
  box->host = enet_host_create(bind ? &address : nullptr, peers, channels, in_bw, out_bw);
  if (box->host == nullptr) {
    lua_pushnil(L);
    lua_pushstring(L, "enet: cannot create host");
    return 2;
  }
  return 1;
}

int PushEvent(lua_State* L, const ENetEvent& ev) {
  if (ev.type == ENET_EVENT_TYPE_NONE) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 4);
  PushPeer(L, 1, ev.peer);
  lua_setfield(L, -2, "peer");
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      lua_pushinteger(L, ev.data);
      lua_setfield(L, -2, "data");
      lua_pushliteral(L, "connect");
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      lua_pushinteger(L, ev.data);
      lua_setfield(L, -2, "data");
      lua_pushliteral(L, "disconnect");
      break;
    default:
      lua_pushlstring(L, reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength);
      lua_setfield(L, -2, "data");
      lua_pushinteger(L, ev.channelID);
      lua_setfield(L, -2, "channel");
      enet_packet_destroy(ev.packet);
      lua_pushliteral(L, "receive");
      break;
  }
  lua_setfield(L, -2, "type");
  return 1;
}

int HostService(lua_State* L) {
  HostBox* box = CheckHost(L, 1);
  const lua_Integer timeout = luaL_optinteger(L, 2, 0);
  luaL_argcheck(L, timeout >= 0 && timeout <= 0xffffffffLL, 2, "timeout must be 0 to 4294967295 ms");
  // A long wait goes in short slices, so that a watchdog break ends it.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  ENetEvent ev{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const auto slice = static_cast<enet_uint32>(std::clamp<long long>(left, 0, engine::lua::kWaitSliceMs));
    const int got = enet_host_service(box->host, &ev, slice);
    if (got < 0) return luaL_error(L, "enet: service failed");
    if (got > 0 || left <= slice) break;
    engine::lua::CheckBreak(L);
  }
  return PushEvent(L, ev);
}

int HostCheckEvents(lua_State* L) {
  HostBox* box = CheckHost(L, 1);
  ENetEvent ev{};
  if (enet_host_check_events(box->host, &ev) < 0) return luaL_error(L, "enet: check_events failed");
  return PushEvent(L, ev);
}

int HostConnect(lua_State* L) {
  HostBox* box = CheckHost(L, 1);
  ENetAddress address{};
  if (!ParseAddress(L, luaL_checkstring(L, 2), &address)) return lua_error(L);
  const auto channels = static_cast<size_t>(luaL_optinteger(L, 3, 1));
  const auto data = static_cast<enet_uint32>(luaL_optinteger(L, 4, 0));
  ENetPeer* peer = enet_host_connect(box->host, &address, channels, data);
  if (peer == nullptr) return luaL_error(L, "enet: no free peer to connect");
  PushPeer(L, 1, peer);
  return 1;
}

int HostFlush(lua_State* L) {
  enet_host_flush(CheckHost(L, 1)->host);
  return 0;
}

int HostBroadcast(lua_State* L) {
  HostBox* box = CheckHost(L, 1);
  const auto channel = static_cast<enet_uint8>(luaL_optinteger(L, 3, 0));
  enet_host_broadcast(box->host, channel, MakePacket(L, 2, 4));
  return 0;
}

int HostAddress(lua_State* L) {
  HostBox* box = CheckHost(L, 1);
  char ip[64];
  if (enet_address_get_host_ip(&box->host->address, ip, sizeof ip) != 0) std::strcpy(ip, "?");
  lua_pushfstring(L, "%s:%d", ip, static_cast<int>(box->host->address.port));
  return 1;
}

int HostDestroy(lua_State* L) {
  auto* box = static_cast<HostBox*>(luaL_checkudata(L, 1, kHostMeta));
  if (box->host != nullptr) {
    enet_host_destroy(box->host);
    box->host = nullptr;
  }
  return 0;
}

int PeerSend(lua_State* L) {
  ENetPeer* peer = CheckPeer(L, 1);
  const auto channel = static_cast<enet_uint8>(luaL_optinteger(L, 3, 0));
  ENetPacket* packet = MakePacket(L, 2, 4);
  if (enet_peer_send(peer, channel, packet) != 0) {
    enet_packet_destroy(packet);
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, 1);
  return 1;
}

int PeerDisconnect(lua_State* L) {
  enet_peer_disconnect(CheckPeer(L, 1), static_cast<enet_uint32>(luaL_optinteger(L, 2, 0)));
  return 0;
}
int PeerDisconnectNow(lua_State* L) {
  enet_peer_disconnect_now(CheckPeer(L, 1), static_cast<enet_uint32>(luaL_optinteger(L, 2, 0)));
  return 0;
}
int PeerDisconnectLater(lua_State* L) {
  enet_peer_disconnect_later(CheckPeer(L, 1), static_cast<enet_uint32>(luaL_optinteger(L, 2, 0)));
  return 0;
}
int PeerReset(lua_State* L) {
  enet_peer_reset(CheckPeer(L, 1));
  return 0;
}

int PeerState(lua_State* L) {
  static const char* const kNames[] = {"disconnected", "connecting", "acknowledging_connect",
                                       "connection_pending", "connection_succeeded", "connected",
                                       "disconnect_later", "disconnecting", "acknowledging_disconnect",
                                       "zombie"};
  const auto s = static_cast<size_t>(CheckPeer(L, 1)->state);
  lua_pushstring(L, s < sizeof kNames / sizeof kNames[0] ? kNames[s] : "unknown");
  return 1;
}

int PeerRoundTrip(lua_State* L) {
  lua_pushinteger(L, CheckPeer(L, 1)->roundTripTime);
  return 1;
}
int PeerIndex(lua_State* L) {
  ENetPeer* peer = CheckPeer(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(peer - peer->host->peers) + 1);
  return 1;
}
int PeerConnectId(lua_State* L) {
  lua_pushinteger(L, CheckPeer(L, 1)->connectID);
  return 1;
}

int PeerToString(lua_State* L) {
  auto* box = static_cast<PeerBox*>(luaL_checkudata(L, 1, kPeerMeta));
  if (box->owner->host == nullptr) {
    lua_pushliteral(L, "enet.peer (host destroyed)");
    return 1;
  }
  char ip[64];
  if (enet_address_get_host_ip(&box->peer->address, ip, sizeof ip) != 0) std::strcpy(ip, "?");
  lua_pushfstring(L, "enet.peer %s:%d", ip, static_cast<int>(box->peer->address.port));
  return 1;
}

void NewMeta(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc, lua_CFunction tostring) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_setfield(L, -2, "__index");
  if (gc != nullptr) {
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
  }
  if (tostring != nullptr) {
    lua_pushcfunction(L, tostring);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
}

}  // namespace

extern "C" int luaopen_enet(lua_State* L) {
  const luaL_Reg host_methods[] = {{"service", HostService},       {"check_events", HostCheckEvents},
                                   {"connect", HostConnect},       {"flush", HostFlush},
                                   {"broadcast", HostBroadcast},   {"get_socket_address", HostAddress},
                                   {"destroy", HostDestroy},       {nullptr, nullptr}};
  const luaL_Reg peer_methods[] = {{"send", PeerSend},
                                   {"disconnect", PeerDisconnect},
                                   {"disconnect_now", PeerDisconnectNow},
                                   {"disconnect_later", PeerDisconnectLater},
                                   {"reset", PeerReset},
                                   {"state", PeerState},
                                   {"round_trip_time", PeerRoundTrip},
                                   {"index", PeerIndex},
                                   {"connect_id", PeerConnectId},
                                   {nullptr, nullptr}};
  NewMeta(L, kHostMeta, host_methods, HostDestroy, nullptr);
  NewMeta(L, kPeerMeta, peer_methods, nullptr, PeerToString);
  const luaL_Reg funcs[] = {{"host_create", HostCreate}, {nullptr, nullptr}};
  luaL_newlib(L, funcs);
  return 1;
}
