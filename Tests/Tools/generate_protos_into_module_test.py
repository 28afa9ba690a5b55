#!/usr/bin/env python3
"""The generator's --into-module mode, run on a copy of the schema files, must write beside them
exactly the files that the build generated into its own folder, and nothing else."""
import argparse
import filecmp
import pathlib
import shutil
import subprocess
import sys
import tempfile

GENERATED_SUFFIXES = (".pb.h", ".pb.cc", ".grpc.pb.h", ".grpc.pb.cc")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--generator", required=True)
    parser.add_argument("--protoc", required=True)
    parser.add_argument("--grpc-plugin", required=True)
    parser.add_argument("--proto-dir", required=True, help="the module's schema files")
    parser.add_argument("--built-dir", required=True, help="where the build generated their code")
    args = parser.parse_args()

    protos = sorted(path.name for path in pathlib.Path(args.proto_dir).glob("*.proto"))
    with tempfile.TemporaryDirectory() as module:
        module_dir = pathlib.Path(module)
        for proto in protos:
            shutil.copy(pathlib.Path(args.proto_dir) / proto, module_dir / proto)
        subprocess.run([sys.executable, args.generator, "--protoc", args.protoc, "--grpc-plugin", args.grpc_plugin,
                        "--proto-dir", module, "--into-module", *protos], check=True)

        expected = sorted(proto[: -len(".proto")] + suffix for proto in protos for suffix in GENERATED_SUFFIXES)
        written = sorted(path.name for path in module_dir.iterdir() if path.name not in protos)
        failures = []
        if written != expected:
            failures.append(f"wrote {written}, expected {expected}")
        for name in expected:
            if (module_dir / name).exists() and not filecmp.cmp(module_dir / name, pathlib.Path(args.built_dir) / name, shallow=False):
                failures.append(f"{name} differs from the build's")
        for proto in protos:
            if not filecmp.cmp(module_dir / proto, pathlib.Path(args.proto_dir) / proto, shallow=False):
                failures.append(f"{proto} was changed")

    for failure in failures:
        print(f"generate_protos --into-module: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
