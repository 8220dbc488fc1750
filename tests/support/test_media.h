#pragma once

#include <filesystem>
#include <string>

/// A tiny real media file made by ffmpeg for this build tree, e.g. "video_640x360.mp4".
/// Videos: video_640x360.mp4, video_320x240.mkv, video_176x144.avi, video_352x288.mov, video_160x120.webm,
/// video_128x96.mpg. Others: audio_only.mp3, audio_only.m4a, picture.png, not_media.txt, not_media.mp4,
/// empty.mp4.
std::filesystem::path TestMedia(const std::string& name);

/// Copies a test media file to target (creating its folders) and returns target.
std::filesystem::path CopyTestMedia(const std::string& name, const std::filesystem::path& target);
