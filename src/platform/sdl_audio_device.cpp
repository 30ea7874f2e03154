/*
 * Opens SDL's default audio output as 16-bit little-endian stereo at kOutputRate. The audio
 * subsystem is started only when it is not already running, and the device is unpaused once it is
 * open. From then on, SDL's audio thread calls Callback, which hands each buffer to Produce.
 */
#include "platform/sdl_audio_device.h"

#include <SDL.h>

namespace opal {

std::unique_ptr<TSdlAudioDevice> TSdlAudioDevice::Open(std::string& why) {
  if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<TSdlAudioDevice> device(new TSdlAudioDevice());
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kOutputRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &TSdlAudioDevice::Callback;
  want.userdata = device.get();
  SDL_AudioSpec got{};
  // With no changes allowed, SDL converts to the format asked for, so got is not needed to adapt
  // it.
  device->Id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (device->Id_ == 0) {
    why = SDL_GetError();
    return nullptr;
  }
  SDL_PauseAudioDevice(device->Id_, 0);
  return device;
}

TSdlAudioDevice::~TSdlAudioDevice() {
  if (Id_ != 0) SDL_CloseAudioDevice(Id_);
}

void TSdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  // len counts bytes; a stereo frame of two 16-bit samples is 4 bytes, so 4096 bytes are 1024
  // frames.
  static_cast<TSdlAudioDevice*>(self)->Produce(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

}  // namespace opal
