// Input that must reach the page without the driver's own delays in between.

import { Key } from './harness.mjs';

/**
 * Types at the end of the document and clicks `css` in one go of the driver, so that the click
 * comes right after the last key however slow the machine is (the autosave must not come first).
 */
export async function typeThenClick(s, text, css) {
  await s.click('.editor__content');
  const target = await s.find(css);
  const keys = [
    { type: 'keyDown', value: Key.Control },
    { type: 'keyDown', value: Key.End },
    { type: 'keyUp', value: Key.End },
    { type: 'keyUp', value: Key.Control },
  ];
  for (const ch of text) keys.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
  const pointer = [
    { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': target }, x: 0, y: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ];
  const pause = (n) => Array.from({ length: n }, () => ({ type: 'pause', duration: 0 }));
  await s.cmd('POST', '/actions', {
    actions: [
      { type: 'key', id: 'keyboard', actions: [...keys, ...pause(pointer.length)] },
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [...pause(keys.length), ...pointer] },
    ],
  });
  await s.cmd('DELETE', '/actions');
}
