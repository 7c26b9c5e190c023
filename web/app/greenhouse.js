// The greenhouse garden's sound services: audition of its soundscape through the page's sample
// audition (the plug-in's preview voice when hosted), export of its WAV and collecting it into
// the sound collection. The game room looks these up on the app when the garden calls them.
import { bufferToBase64 } from './services.js';

const GARDEN_WAV_NAME = 'Kibbo-Garden.wav';
const GARDEN_NOTE = '保存了 12 秒庭院音景与布局、声部音量配方。';
const AUDITION_FAILED = '音景试听未能启动。';
const COLLECTION_MISSING = '声音收藏暂时不可用，请稍后再试。';

/** Installs `onGardenAudio`, `onGardenStop`, `onGardenExport` and `onGardenCollect` on the app. */
export function installGreenhouse(app) {
  /** Plays the soundscape at its own level (no loudness match); throws when it cannot start. */
  app.onGardenAudio = (pcm) => {
    try {
      const buffer = app.getAudio().createBuffer(2, pcm.frames, pcm.sampleRate);
      buffer.copyToChannel(pcm.left, 0);
      buffer.copyToChannel(pcm.right, 1);
      app.playSample({ buffer, ownLevel: true }, false);
    } catch (error) {
      app.stopAudition();
      app.toast(AUDITION_FAILED);
      throw error;
    }
  };

  app.onGardenStop = () => app.stopAudition();

  app.onGardenExport = (bytes) => {
    if (app.hosted) app.native('exportSample', { name: GARDEN_WAV_NAME, data: bufferToBase64(bytes) });
    else app.download(GARDEN_WAV_NAME, bytes, 'audio/wav');
  };

  /** Adds the WAV with its recipe to the collection; rejects with the collection's error. */
  app.onGardenCollect = async ({ wav, recipe, name }) => {
    if (typeof app.addToCollection !== 'function') throw new Error(COLLECTION_MISSING);
    const blob = new Blob([wav], { type: 'audio/wav' });
    return app.addToCollection(blob, { name: `${name}.wav`, source: 'garden', recipe, note: GARDEN_NOTE });
  };
}
