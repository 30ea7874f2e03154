# Sound: the MIDI reader and sequencer, the RIFF reader, the Ogg decoder over
# our streams, and the sound object's saved record.
opal_fuzz(midi_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/midi_fuzz.cpp opal_media)
opal_fuzz(riff_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/riff_fuzz.cpp opal_media)
opal_fuzz(ogg_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/ogg_fuzz.cpp opal_media)
opal_fuzz(sound_record_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/sound_record_fuzz.cpp opal_components)
opal_fuzz(video_container_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/video_container_fuzz.cpp opal_platform_video)
opal_fuzz(video_record_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/video_record_fuzz.cpp opal_components)
