#!/usr/bin/env python3
"""Checks MES messages against the documented schema.

  validate_messages.py SCHEMA FILE_OR_FOLDER...

Every *.json file (of a folder: directly in it) must be one message that
the schema accepts. Prints one line per problem; exit 0 when none, 1
otherwise, 2 when nothing was given to check.
"""
import json
import os
import sys

import jsonschema


def main():
    schema_path, *targets = sys.argv[1:]
    with open(schema_path) as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    files = []
    for target in targets:
        if os.path.isdir(target):
            files += sorted(os.path.join(target, n) for n in os.listdir(target)
                            if n.endswith(".json") and os.path.isfile(os.path.join(target, n)))
        else:
            files.append(target)
    if not files:
        print("nothing to check")
        return 2
    problems = 0
    for path in files:
        with open(path) as f:
            message = json.load(f)
        for error in validator.iter_errors(message):
            problems += 1
            print("%s: %s: %s" % (path, "/".join(str(p) for p in error.absolute_path), error.message))
    print("%d messages checked, %d problems" % (len(files), problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
