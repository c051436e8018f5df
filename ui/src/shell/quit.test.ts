// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StoreApi } from 'zustand/vanilla';
import { saveNoticeStore } from '../stores/saveNotice';
import { resetSessionFile, saveSession } from '../stores/session';
import type { SaveFailure, WorkspaceState } from '../stores/workspaceTypes';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { followQuitRequests, QUIT_FAILED_TITLE } from './quit';

let shell: FakeShell;
let stop: () => void;
let saveAllDirty: ReturnType<typeof vi.fn<() => Promise<SaveFailure[]>>>;

beforeEach(() => {
  resetSessionFile();
  shell = new FakeShell().install();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  saveAllDirty = vi.fn(async () => []);
  const store = { getState: () => ({ saveAllDirty }) } as unknown as StoreApi<WorkspaceState>;
  stop = followQuitRequests(store);
});
afterEach(() => {
  stop();
  shell.uninstall();
  saveNoticeStore.getState().dismiss();
  vi.restoreAllMocks();
});

const answers = () => shell.callsOf('app.quit-answer');

describe('quitting', () => {
  it('answers yes once every document and the pending session update are written', async () => {
    shell.hold('store.save');
    void saveSession('/v', ['/v/a.md'], 0);
    shell.emit('quit-requested', null);
    await settle();
    expect(saveAllDirty).toHaveBeenCalledTimes(1);
    expect(shell.callsOf('app.quit-writing')).toHaveLength(1);
    expect(answers()).toEqual([]);
    shell.release('store.save');
    await settle();
    expect(answers()).toEqual([{ saved: true }]);
    expect(saveNoticeStore.getState().notice).toBeNull();
  });

  it('answers no and says which documents could not be written', async () => {
    const failed = [{ path: '/v/a.md', name: 'a.md', message: "Failed to write file '/v/a.md': Not a directory" }];
    saveAllDirty.mockResolvedValueOnce(failed);
    shell.emit('quit-requested', null);
    await settle();
    expect(answers()).toEqual([{ saved: false }]);
    expect(saveNoticeStore.getState().notice).toEqual({ title: QUIT_FAILED_TITLE, failures: failed });
  });

  it('a second request while the first is being answered gets no second round of writes', async () => {
    let finish: (f: SaveFailure[]) => void = () => {};
    saveAllDirty.mockReturnValueOnce(new Promise((r) => (finish = r)));
    shell.emit('quit-requested', null);
    shell.emit('quit-requested', null);
    finish([]);
    await settle();
    expect(saveAllDirty).toHaveBeenCalledTimes(1);
    expect(answers()).toEqual([{ saved: true }]);
  });

  it.each([
    { key: 'q', ctrlKey: true, shiftKey: false, asks: true },
    { key: 'Q', ctrlKey: true, shiftKey: false, asks: true },
    { key: 'Q', ctrlKey: true, shiftKey: true, asks: false },
    { key: 'q', ctrlKey: false, shiftKey: false, asks: false },
  ])('the key $key (Ctrl $ctrlKey, Shift $shiftKey) asks the shell to quit: $asks', async ({ asks, ...keys }) => {
    const event = new KeyboardEvent('keydown', { ...keys, cancelable: true });
    window.dispatchEvent(event);
    await settle();
    expect(shell.callsOf('app.quit')).toHaveLength(asks ? 1 : 0);
    expect(event.defaultPrevented).toBe(asks);
  });
});
