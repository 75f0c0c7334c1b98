#!/usr/bin/env python3
"""The scripts' bound code hands no text of a script's to a file call.

    python3 scripts/check_script_file_calls.py [ROOT]

The bindings (lua_api/, the hand-written ones of host/) and the code they hand judged paths to (the
scripts' file operations, the voice messages, the video player, the battle export, the sets a script
makes) reach files only through the judged path types of engine/lua/script_path.h, whose operations
work beneath the allowed folder's descriptor. A line of theirs that calls a file function itself
(std::filesystem, fopen, streams, open, the asset pipeline's text-path writers and loads), hands a
path's text on (.local(), .resolved(), .str() as a call's first argument) or calls NativeAppUtils' text-path
file functions fails, unless the table below names it with why; an entry of the table that no line holds
any more fails too. Prints each fault as "file:line: text" and exits 1 when there is one.
"""
import glob
import os
import re
import sys

FORBIDDEN = re.compile(
    r"std::filesystem|\bfs::|\bfopen\s*\(|[io]fstream\b|(?<![\w.>])(::)?open(at)?\s*\(|\.local\s*\(\)|"
    r"\.resolved\s*\(\)|NativeAppUtils::(ReadFile|ReadBinaryFile|WriteFile|WriteBinaryFile|DeleteFile|MoveFile|"
    r"CopyFile|GetFileSize|IsFileExists|IsDirectoryExists|CreateDirectory|DeleteDirectory|GetFiles|"
    r"GetDirectories|MD5File|BinaryMD5File|CompressImage)\s*\(|NativeAppUtils::CheckStringVisibleInFont\s*\(\s*str\s*,\s*font_file|"
    r"\(\s*(?:\*?[A-Za-z_]\w*(?:\(\))?(?:->|\.))+str\(\)\s*[,)]|\b(_ReadFile|WriteFileReplacing)\s*\((?!\s*const\b)|"
    r"DataFiles::(WriteReplacing|OpenAppend|Remove|Move|MakeDirs|SyncFile|SyncDir)\s*\(|"
    r"\b(LoadFromFile|LoadFromFileChecked|LoadFromFileAsync|InspectFileChecked)\s*\(")

# (file, text the line holds): why it may.
ALLOWED = {
    ("host/native_app_utils_scripts.cpp", "NativeAppUtils::ReadBinaryFile(s.target())"):
        "an address (http or https), fetched; no file",
    ("host/native_app_utils_scripts.cpp", "::open(name.c_str()"):
        "the client's own temporary file it made for a download, named by the client",
    ("host/native_app_utils_scripts.cpp", "NativeAppUtils::JoinPath(p.str(), n)"):
        "GetFiles' result: the given path joined with a listed name, handed back to the script, opened by none",
    ("assets/asset_bundle_set.cpp", "path_ = folder.local();"):
        "path_ of a set made by a script only shows its judged folder; its files are opened beneath that folder",
    ("assets/asset_bundle_set.cpp", "std::fopen(path.c_str()"):
        "_ReadFile: the client's own sets (no judged folder) and its \"://\" locations",
    ("assets/asset_bundle_set.cpp", "return _ReadFile(*shown);"):
        "the client's own sets (no judged folder): path_ is the client's text",
    ("assets/asset_bundle_set.cpp", "return WriteFileReplacing(JoinDir(dir ? *dir : path_, name)"):
        "the client's own sets (no judged folder): path_ and the target are the client's texts",
    ("assets/asset_bundle_set.cpp", "DataFiles::WriteReplacing(path, bytes, operation);"):
        "WriteFileReplacing, the client's own sets' writer",
    ("assets/asset_bundle_set.cpp", "state_writer_ = DataFiles::OpenAppend(path, \"AddState\");"):
        "the client's own sets (no judged folder): a set made by a script opened its writer beneath its folder above",
    ("assets/asset_bundle_set.cpp", "engine::AssetBundle::LoadFromFileChecked(*local"):
        "the client's own sets (no judged folder); a set made by a script loads from a descriptor beneath its folder",
    ("assets/asset_bundle_set.cpp", "if (judged_ && target.resolved() == judged_->resolved())"):
        "a comparison of two judged folders; nothing is opened",
    ("engine/video/video_player.cpp", "std::filesystem::is_regular_file(path, ec)"):
        "a url set by C++ (SetUrl: a designer's template or the client); the scripts' url is a judged source",
}

COMMENT = re.compile(r"^\s*//")


def files(root):
    out = sorted(glob.glob(os.path.join(root, "lua_api", "*.cpp")) + glob.glob(os.path.join(root, "lua_api", "*.h")))
    out += sorted(glob.glob(os.path.join(root, "host", "*_manual_wrap.cpp")))
    for rel in ("host/native_app_utils_scripts.cpp", "host/csv_tool.cpp", "platform/voice/voice_chat_mgr.cpp",
                "engine/video/video_player.cpp", "assets/asset_bundle_set.cpp"):
        out.append(os.path.join(root, rel))
    return [f for f in out if os.path.exists(f)]


def faults(root):
    found = []
    used = set()
    walked = set()
    for path in files(root):
        rel = os.path.relpath(path, root)
        walked.add(rel)
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                if COMMENT.match(line) or not FORBIDDEN.search(line):
                    continue
                allowed = [(file, text) for (file, text) in ALLOWED if rel == file and text in line]
                if allowed:
                    used.update(allowed)
                    continue
                found.append(f"{rel}:{n}: {line.strip()}")
    # An entry whose line is gone would let a new line of the same text through unseen.
    for (file, text) in ALLOWED:
        if file in walked and (file, text) not in used:
            found.append(f"{file}: allowed, but no line holds it: {text}")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = faults(root)
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
