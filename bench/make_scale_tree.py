#!/usr/bin/env python3
"""Makes a tree of COUNT tiny files shaped like a real collection, for bench/scale_run.sh.

Usage: make_scale_tree.py SEEDS ROOT COUNT

SEEDS holds the files every corpus file is a hard link to (a.mp4 ... d.mp4, tiny MPEG-4 encodes of four picture
sizes; photo.jpg and notes.dat, no videos); they are made there with ffmpeg when missing. ROOT is made anew. The tree is the same for a given COUNT every time and has
the same shape at every COUNT: folders of varied depth (up to eight levels; camera folders, dated events, titled
series), 1 to 400 files each (about 100 on average), names of several kinds (numbered clips that many folders
share, camera names, dated names, titles with spaces and accents), and about one file in ten no video. ext4 lets an
inode have 65,000 links at most: each seed is copied once per 20,000 files and the links spread over the copies.
"""
import os
import random
import shutil
import subprocess
import sys

seeds, root, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
videos = ["a.mp4", "b.mp4", "c.mp4", "d.mp4"]
others = ["photo.jpg", "notes.dat"]
copies = max(1, -(-count // 20000))


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", *arguments], check=True)


os.makedirs(seeds, exist_ok=True)
for seed, size in zip(videos, ["1280x720", "640x360", "320x240", "854x480"]):
    if not os.path.exists(os.path.join(seeds, seed)):
        ffmpeg("-f", "lavfi", "-i", f"testsrc=size={size}:rate=10", "-t", "1", "-c:v", "mpeg4", "-pix_fmt", "yuv420p",
               os.path.join(seeds, seed))
if not os.path.exists(os.path.join(seeds, "photo.jpg")):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", os.path.join(seeds, "photo.jpg"))
if not os.path.exists(os.path.join(seeds, "notes.dat")):
    with open(os.path.join(seeds, "notes.dat"), "wb") as notes:
        notes.write(random.Random(8).randbytes(4000))

shutil.rmtree(root, ignore_errors=True)
os.makedirs(root)
pool = os.path.join(root, ".seeds")
os.makedirs(pool)
linked = {}
for seed in videos + others:
    for copy in range(copies):
        path = os.path.join(pool, f"{copy}{seed}")
        shutil.copyfile(os.path.join(seeds, seed), path)
        linked[(seed, copy)] = path

rng = random.Random(39)
words = ["Holiday", "Birthday", "Paris", "Garden", "Skiing", "Wedding", "Concert", "Beach", "Été", "Ölberg",
         "Kyōto", "School play", "Drone", "Hike", "Kids", "Cats", "Renovation", "Road trip", "Match", "Rehearsal"]
# Folders are made one after the other, each below the root or below a folder made before it (so deep chains are
# rarer than shallow ones), until the files run out.
folders = [("", 0)]
placed = 0
serial = 0
while placed < count:
    parent, depth = folders[0] if rng.random() < 0.15 else rng.choice(folders)
    if depth >= 8:
        parent, depth = folders[0]
    kind = rng.randrange(5)
    index = len(folders)
    if kind == 0:
        name = f"{100 + index % 900}CANON"
    elif kind == 1:
        name = f"{2005 + index % 20}-{1 + index % 12:02d}-{1 + index % 28:02d} {rng.choice(words)}"
    elif kind == 2:
        name = f"Season {index % 12 + 1:02d} {index}"
    elif kind == 3:
        name = f"{rng.choice(words)} {index}"
    else:
        name = f"clips{index}"
    folder = os.path.join(parent, name)
    if os.path.exists(os.path.join(root, folder)):
        folder += f" {index}"
    os.mkdir(os.path.join(root, folder))
    folders.append((folder, depth + 1))
    files = min(count - placed, min(400, 1 + int(rng.expovariate(1 / 99))))
    for i in range(files):
        serial += 1
        if rng.random() < 0.1:
            seed = others[serial % 2]
            file = f"IMG_{serial:07d}.jpg" if seed == "photo.jpg" else f"notes {i}.txt"
        else:
            seed = videos[serial % 4]
            if kind == 0:
                file = f"MVI_{i:04d}.MP4"
            elif kind == 1:
                file = f"VID_{20050101 + serial % 9000}_{serial:07d}.mp4"
            elif kind == 2:
                file = f"{name.split()[0]} {name.split()[1]} E{i + 1:03d}.mkv"
            else:
                file = f"clip{i}.mp4"
        os.link(linked[(seed, serial % copies)], os.path.join(root, folder, file))
    placed += files
shutil.rmtree(pool)
print(f"{count} files in {len(folders) - 1} folders, up to {max(d for _, d in folders)} levels deep under {root}")
