#pragma once

#include <filesystem>
#include <string>

/// A tiny real media file made by ffmpeg for this build tree, e.g. "video_640x360.mp4".
/// Videos: video_640x360.mp4, video_320x240.mkv, video_176x144.avi, video_352x288.mov, video_160x120.webm,
/// video_128x96.mpg. Others: audio_only.mp3, audio_only.m4a, picture.png, picture_0001.png, picture_0002.png,
/// not_media.txt, not_media.mp4, empty.mp4. Hard cases for a partial read: tricky_rotated.mp4,
/// tricky_anamorphic.mkv, tricky_anamorphic.mpg, tricky_two_video.mkv, tricky_two_video.ts,
/// tricky_audio_first.mp4, tricky_late_video.ts, tricky_late_first_video.ts, tricky_preview_first.mp4 (160x90 before
/// 1280x720), tricky_default_second.mkv (640x480, then 320x180 marked default). Size classes: class_1920x1080.mp4,
/// class_1080x1920.mp4, class_3840x2160.mp4.
std::filesystem::path TestMedia(const std::string& name);

/// Copies a test media file to target (creating its folders) and returns target.
std::filesystem::path CopyTestMedia(const std::string& name, const std::filesystem::path& target);
