#!/usr/bin/env python3
"""scripts/check_script_file_calls.py on small trees written here, then on the real tree."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "check_script_file_calls.py")


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


class ScriptFileCalls(unittest.TestCase):
    def tree(self, text, rel="lua_api/x_api.cpp"):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        os.makedirs(os.path.dirname(os.path.join(d.name, rel)))
        with open(os.path.join(d.name, rel), "w") as f:
            f.write(text)
        return d.name

    def test_each_way_of_handing_on_a_scripts_text_fails(self):
        for line in ['.Static("Size", [](const lua::ReadPath& p) { return std::filesystem::file_size(p.str()); })',
                     '.Static("Read", [](const lua::ReadPath& p) { std::ifstream in(p.str()); })',
                     '.Static("Open", [](const lua::WritePath& p) { return ::open(p.str().c_str(), O_RDONLY); })',
                     '.Static("Put", [](const lua::WritePath& p) { FILE* f = fopen(p.str().c_str(), "w"); })',
                     '.Static("Load", [](const lua::ReadPath& p) { return Load(p.local()); })',
                     '.Static("Kill", [](const lua::WritePath& p) { NativeAppUtils::DeleteFile(p.str()); })',
                     '.Method("Rec", [](Mgr& m, const Judged<lua::WritePath>& p) { return m.Rec(p.path()->str()); })',
                     '.Method("Load", [](const lua::ReadPath& p) { return AssetBundle::LoadFromFileChecked(p.str()); })',
                     '.Method("Put", [](const lua::WritePath& p) { DataFiles::WriteReplacing(p.local(), b, "x"); })',
                     '.Method("Get", [](const lua::ReadPath& p) { return AssetBundleSet::_ReadFile(text); })']:
            code, out = run(self.tree(line + "\n"))
            self.assertEqual(code, 1, line)
            self.assertEqual(len(out), 1, out)
            self.assertTrue(out[0].startswith("lua_api/x_api.cpp:1: "), out)

    def test_every_file_bound_code_hands_paths_to_is_walked(self):
        for rel in ["host/x_manual_wrap.cpp", "host/csv_tool.cpp", "platform/voice/voice_chat_mgr.cpp",
                    "engine/video/video_player.cpp", "assets/asset_bundle_set.cpp", "lua_api/manual_args.h"]:
            code, out = run(self.tree("  std::ifstream in(file.str());\n", rel))
            self.assertEqual(code, 1, rel)
            self.assertEqual([o for o in out if o.startswith(rel + ":1: ")], [rel + ":1: std::ifstream in(file.str());"])

    def test_an_allowed_entry_no_line_holds_fails(self):
        code, out = run(self.tree("  return 0;\n", "assets/asset_bundle_set.cpp"))
        self.assertEqual(code, 1)
        self.assertIn("assets/asset_bundle_set.cpp: allowed, but no line holds it: std::fopen(path.c_str()", out)

    def test_judged_operations_and_comments_pass(self):
        code, out = run(self.tree('// std::filesystem is not used here\n'
                                  '.Static("Size", [](const lua::ReadPath& p) { return p.Probe().size; })\n'
                                  '.Method("Open", &Files::Open)\n'
                                  'Log({"Mgr:Rec", file.str(), std::to_string(code)});\n'
                                  'throw Error("cannot create " + p.str());\n'))
        self.assertEqual((code, out), (0, []))

    def test_the_real_tree_hands_on_no_scripts_text(self):
        code, out = run(ROOT)
        self.assertEqual((code, out), (0, []))


if __name__ == "__main__":
    unittest.main()
