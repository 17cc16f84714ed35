#!/usr/bin/env python3
"""Turns the text of a one-DBLink job (as `pelmora-run to-text` prints a job that `copy`
saved) into the text of a job with three DBLinks, each from its own CSV file into its own
table: L1 starts when L0 ends, L2 runs beside them.

    three_links.py JOB-TEXT CSV-PREFIX TABLE-PREFIX > NEW-TEXT

CSV-PREFIX0.csv .. CSV-PREFIX2.csv are the sources, TABLE-PREFIX0 .. TABLE-PREFIX2 the tables.
"""
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read()
csv_prefix, table_prefix = sys.argv[2], sys.argv[3]

# Sections: the header line, "object N" and "connection N" records, the Job block.
parts = re.split(r"(?m)^(?=object \d+$|connection \d+$|Job = \{$)", text)
header, objects, connections, job = parts[0], [], [], ""
for part in parts[1:]:
    if part.startswith("object "):
        objects.append(part)
    elif part.startswith("connection "):
        connections.append(part)
    else:
        job = part
if len(objects) != 2 or len(connections) != 1 or not job:
    sys.exit("three_links.py: not a job of one DBLink")
source_csv = re.search(r'TableName = 06 "([^"]*\.csv)"', objects[0]).group(1)
target_table = re.search(r'TableName = 06 "([^"]*)"', objects[1]).group(1)


def renamed(block, k):
    block = block.replace('Name = 06 "Source"', f'Name = 06 "S{k}"')
    block = block.replace('Name = 06 "Target"', f'Name = 06 "T{k}"')
    block = block.replace(f'TableName = 06 "{source_csv}"', f'TableName = 06 "{csv_prefix}{k}.csv"')
    block = block.replace(f'TabName = 06 "{source_csv}"', f'TabName = 06 "{csv_prefix}{k}.csv"')
    block = block.replace(f'TableName = 06 "{target_table}"', f'TableName = 06 "{table_prefix}{k}"')
    block = block.replace("=Source.", f"=S{k}.")
    return block


def link(block, k):
    block = renamed(block, k)
    extra = ""
    if k == 1:
        # Starts when L0 ends.
        extra = '\\1PriorDBLinkName = 06 "L0"\n\\1FRunMode = 02 2\n'
    return re.sub(r'(?m)^( *)Name = 06 "Copy"\n', lambda m: m.group(0).replace('"Copy"', f'"L{k}"') +
                  (extra.replace("\\1", m.group(1)) if extra else ""), block)


out = [header]
for k in range(3):
    for i, obj in enumerate(objects):
        body = renamed(obj, k).split("\n", 1)[1]
        body = re.sub(r"(?m)^  Top = \d+$", f"  Top = {40 + 100 * k}", body)
        out.append(f"object {2 * k + i}\n{body}")
for k in range(3):
    body = link(connections[0], k).split("\n", 1)[1]
    body = re.sub(r"(?m)^  Source = 0$", f"  Source = {2 * k}", body)
    body = re.sub(r"(?m)^  Target = 1$", f"  Target = {2 * k + 1}", body)
    out.append(f"connection {k}\n{body}")

# The job's own list of DBLinks: three entries.
m = re.search(r"(?ms)^( *)object TDBLinks DBLinks\n.*?^\1end\n", job)
links_block = m.group(0)
indent = m.group(1)
entry = re.search(r"(?ms)^( *)object TDBLink Object_0\n.*?^\1end\n", links_block).group(0)
new_entries = "".join(link(entry, k).replace("Object_0", f"Object_{k}") for k in range(3))
new_block = links_block.replace(entry, new_entries)
new_block = re.sub(r"ListCount = 02 1\n", "ListCount = 02 3\n", new_block, count=1)
new_block = re.sub(r'(?m)^( *)06 "Copy"\n',
                   lambda m: "".join(f'{m.group(1)}06 "L{k}"\n' for k in range(3)), new_block, count=1)
job = job.replace(links_block, new_block)
out.append(job)
sys.stdout.write("".join(out))
