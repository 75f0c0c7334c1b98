#!/usr/bin/env python3
"""The scripts' bound code hands no text of a script's to a file call.

    python3 scripts/check_script_file_calls.py [ROOT]

The bindings (lua_api/*.cpp) and the scripts' file operations (host/native_app_utils_scripts.cpp) reach
files only through the judged path types of engine/lua/script_path.h, whose operations work beneath the
allowed folder's descriptor. A line of theirs that calls a file function itself (std::filesystem, fopen,
streams, open), hands a path's text on (.local(), .resolved()) or calls NativeAppUtils' text-path file
functions fails, unless the table below names it with why. Prints each fault as "file:line: text" and
exits 1 when there is one.
"""
import glob
import os
import re
import sys

FORBIDDEN = re.compile(
    r"std::filesystem|\bfs::|\bfopen\s*\(|[io]fstream\b|(?<![\w.>])(::)?open(at)?\s*\(|\.local\s*\(\)|"
    r"\.resolved\s*\(\)|NativeAppUtils::(ReadFile|ReadBinaryFile|WriteFile|WriteBinaryFile|DeleteFile|MoveFile|"
    r"CopyFile|GetFileSize|IsFileExists|IsDirectoryExists|CreateDirectory|DeleteDirectory|GetFiles|"
    r"GetDirectories|MD5File|BinaryMD5File|CompressImage)\s*\(|NativeAppUtils::CheckStringVisibleInFont\s*\(\s*str\s*,\s*font_file")

# (file, text the line holds): why it may.
ALLOWED = {
    ("lua_api/assets_api.cpp", "dir.local()"):
        "a set made by a script keeps its folder as text; its readers and writers open by that text",
    ("host/native_app_utils_scripts.cpp", "NativeAppUtils::ReadBinaryFile(s.target())"):
        "an address (http or https), fetched; no file",
    ("host/native_app_utils_scripts.cpp", "::open(name.c_str()"):
        "the client's own temporary file it made for a download, named by the client",
}

COMMENT = re.compile(r"^\s*//")


def files(root):
    out = sorted(glob.glob(os.path.join(root, "lua_api", "*.cpp")))
    out.append(os.path.join(root, "host", "native_app_utils_scripts.cpp"))
    return [f for f in out if os.path.exists(f)]


def faults(root):
    found = []
    for path in files(root):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                if COMMENT.match(line) or not FORBIDDEN.search(line):
                    continue
                if any(rel == file and text in line for (file, text) in ALLOWED):
                    continue
                found.append(f"{rel}:{n}: {line.strip()}")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = faults(root)
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
