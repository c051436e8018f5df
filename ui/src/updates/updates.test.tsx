// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPoster, type Poster } from '../bridge/transport';
import { MemoryStorage } from '../../test-support/memoryStorage';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { notify } from './notify';
import { LAST_SEEN_KEY, releaseNotesToShow, type ReleaseNotes } from './releaseNotes';
import { UpdateIndicator } from './UpdateIndicator';
import type { UpdateServices } from './updateFlow';
import { VersionLabel } from './VersionLabel';
import { WhatsNewToast } from './WhatsNewToast';

let view: Rendered | undefined;
let storage: MemoryStorage;

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('update indicator in the status bar', () => {
  const services = (over: Partial<UpdateServices> = {}): UpdateServices => ({
    check: vi.fn(async () => null),
    install: vi.fn(async () => {}),
    restart: vi.fn(async () => null),
    notify: vi.fn(async () => {}),
    ...over,
  });
  const button = () => view!.container.querySelector<HTMLElement>('.statusbar__update-btn, .statusbar__update-progress')!;

  it('checks silently 4000 ms after it appears, and again on a click', async () => {
    vi.useFakeTimers();
    const s = services();
    view = await render(createElement(UpdateIndicator, { services: s }));
    expect(button().textContent).toBe('↻ Updates');
    await act(async () => vi.advanceTimersByTime(3999));
    expect(s.check).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(s.check).toHaveBeenCalledOnce();
    expect(button().textContent).toBe('✓ Up to date');
    expect(button().title).toBe('Check for updates');
    expect(s.notify).not.toHaveBeenCalled();
    await click(button());
    expect(s.check).toHaveBeenCalledTimes(2);
    expect(s.notify).toHaveBeenCalledWith('Dravo is up to date', 'You are running the latest version.');
  });

  it('does not check when the status bar goes away first', async () => {
    vi.useFakeTimers();
    const s = services();
    view = await render(createElement(UpdateIndicator, { services: s }));
    view.unmount();
    view = undefined;
    await act(async () => vi.advanceTimersByTime(10000));
    expect(s.check).not.toHaveBeenCalled();
  });

  it('installs the found update on a click', async () => {
    const s = services({
      check: vi.fn(async () => ({ version: '0.4.0', currentVersion: '0.3.1', body: 'Notes', date: null })),
      install: vi.fn(async (_v: string, on) => on({ event: 'Started', data: { contentLength: 4 } })),
      restart: vi.fn(() => new Promise<never>(() => {})),
    });
    view = await render(createElement(UpdateIndicator, { services: s }));
    await click(button());
    expect(button().textContent).toBe('⬇ Update v0.4.0');
    expect(button().className).toBe('statusbar__update-btn statusbar__update-btn--available');
    await click(button());
    await flush();
    expect(s.install).toHaveBeenCalledWith('0.4.0', expect.any(Function));
    expect(button().textContent).toBe('✓ Restarting…');
    expect(button().tagName).toBe('SPAN');
  });
});

describe('version label', () => {
  it('shows v and the version once known, nothing when the query fails', async () => {
    view = await render(createElement(VersionLabel, { version: async () => '0.3.1' }));
    await flush();
    const label = view.container.querySelector<HTMLElement>('.statusbar__version')!;
    expect(label.textContent).toBe('v0.3.1');
    expect(label.title).toBe('Dravo 0.3.1');
    view.unmount();
    view = await render(createElement(VersionLabel, { version: () => Promise.reject('no shell') }));
    await flush();
    expect(view.container.innerHTML).toBe('');
  });
});

describe('release notes', () => {
  const TABLE: ReleaseNotes[] = [{ version: '0.3.1', title: "What's new in Dravo 0.3.1", highlights: ['One', 'Two'] }];

  it('shows the running version until it is seen; a version without notes marks itself seen', async () => {
    expect(await releaseNotesToShow(async () => '0.3.1', TABLE)).toEqual(TABLE[0]);
    storage.setItem(LAST_SEEN_KEY, '0.3.1');
    expect(await releaseNotesToShow(async () => '0.3.1', TABLE)).toBeNull();
    expect(await releaseNotesToShow(async () => '9.9.9', TABLE)).toBeNull();
    expect(storage.getItem(LAST_SEEN_KEY)).toBe('9.9.9');
    expect(await releaseNotesToShow(() => Promise.reject('gone'), TABLE)).toBeNull();
  });

  it.each(['×', 'Got it'])('the toast closes for good with "%s"', async (label) => {
    view = await render(createElement(WhatsNewToast, { version: async () => '0.3.1' }));
    await flush();
    const toast = view.container.querySelector<HTMLElement>('.whats-new-toast')!;
    expect(toast.getAttribute('role')).toBe('status');
    expect(toast.querySelector('.whats-new-toast__title')!.textContent).toBe("What's new in Dravo 0.3.1");
    expect(toast.querySelectorAll('li')).toHaveLength(2);
    expect(toast.querySelector('.whats-new-toast__close')!.getAttribute('aria-label')).toBe('Dismiss');
    await click(view.byText(label)[0]);
    expect(view.container.querySelector('.whats-new-toast')).toBeNull();
    expect(storage.getItem(LAST_SEEN_KEY)).toBe('0.3.1');
    view.unmount();
    view = await render(createElement(WhatsNewToast, { version: async () => '0.3.1' }));
    await flush();
    expect(view.container.querySelector('.whats-new-toast')).toBeNull();
    // Cleared storage: the toast of the running version comes back.
    storage.clear();
    view.unmount();
    view = await render(createElement(WhatsNewToast, { version: async () => '0.3.1' }));
    await flush();
    expect(view.container.querySelector('.whats-new-toast')).not.toBeNull();
  });

  it('a storage that refuses writes only lets the toast come again', async () => {
    storage.failWrites = true;
    view = await render(createElement(WhatsNewToast, { version: async () => '0.3.1' }));
    await flush();
    await click(view.byText('Got it')[0]);
    expect(view.container.querySelector('.whats-new-toast')).toBeNull();
    expect(storage.getItem(LAST_SEEN_KEY)).toBeNull();
  });
});

describe('notifications', () => {
  let restore: Poster;
  let calls: string[];
  let answers: Record<string, unknown>;
  beforeEach(() => {
    calls = [];
    restore = setPoster(async (_h, body) => {
      const { name } = JSON.parse(body) as { name: string };
      calls.push(name);
      const value = answers[name];
      return JSON.stringify(value instanceof Error ? { ok: false, error: value.message } : { ok: true, value: value ?? null });
    });
  });
  afterEach(() => setPoster(restore));

  it.each([
    ['granted by the shell', { 'notification.isPermissionGranted': true }, ['notification.isPermissionGranted', 'notification.notify']],
    [
      'granted on request',
      { 'notification.isPermissionGranted': false, 'notification.requestPermission': 'granted' },
      ['notification.isPermissionGranted', 'notification.requestPermission', 'notification.notify'],
    ],
    [
      'refused',
      { 'notification.isPermissionGranted': false, 'notification.requestPermission': 'denied' },
      ['notification.isPermissionGranted', 'notification.requestPermission'],
    ],
  ])('asks before showing: %s', async (_name, given, expected) => {
    answers = given;
    await notify('Dravo is up to date', 'You are running the latest version.');
    expect(calls).toEqual(expected);
  });

  it('a failing shell is only a warning', async () => {
    answers = { 'notification.isPermissionGranted': true, 'notification.notify': new Error('no daemon') };
    await expect(notify('t', 'b')).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('Notification failed:', 'no daemon');
  });
});
