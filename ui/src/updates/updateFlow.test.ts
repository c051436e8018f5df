import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchEvent, resetEvents } from '../bridge/events';
import { setPoster } from '../bridge/transport';
import { UPDATE_PROGRESS_EVENT as UPDATE_PROGRESS, type UpdateInfo, type UpdateProgress } from '../bridge/updater';
import { checkForUpdates, installAndRestart, shellServices, type UpdateServices } from './updateFlow';
import { downloadPercent, indicatorView, type UpdateState } from './updateState';

const UPDATE: UpdateInfo = { version: '0.4.0', currentVersion: '0.3.1', body: 'Faster search', date: null };

/** Stand-in services that record notifications and the states the flow passes through. */
function fixture(overrides: Partial<UpdateServices> = {}) {
  const notes: Array<[string, string]> = [];
  const states: UpdateState[] = [];
  const restart = vi.fn(async () => null);
  const services: UpdateServices = {
    check: async () => null,
    install: async () => {},
    restart,
    notify: async (title, body) => {
      notes.push([title, body]);
    },
    ...overrides,
  };
  return { services, notes, states, restart, set: (s: UpdateState) => states.push(s) };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('what the indicator shows', () => {
  it.each<[UpdateState, string, string, string | undefined, string | null]>([
    [{ kind: 'idle' }, 'statusbar__update-btn', '↻ Updates', 'Check for updates', 'check'],
    [{ kind: 'checking' }, 'statusbar__update-progress', '⟳ Checking…', undefined, null],
    [{ kind: 'uptodate' }, 'statusbar__update-btn', '✓ Up to date', 'Check for updates', 'check'],
    [
      { kind: 'available', update: UPDATE },
      'statusbar__update-btn statusbar__update-btn--available',
      '⬇ Update v0.4.0',
      'Release notes:\nFaster search',
      'install',
    ],
    [
      { kind: 'available', update: { ...UPDATE, body: null } },
      'statusbar__update-btn statusbar__update-btn--available',
      '⬇ Update v0.4.0',
      'Release notes:\n',
      'install',
    ],
    [{ kind: 'downloading', downloaded: 0, total: null }, 'statusbar__update-progress', '⏳ Downloading…', undefined, null],
    [{ kind: 'downloading', downloaded: 50, total: 200 }, 'statusbar__update-progress', '⏳ Downloading 25%', undefined, null],
    [{ kind: 'downloading', downloaded: 2, total: 3 }, 'statusbar__update-progress', '⏳ Downloading 67%', undefined, null],
    [{ kind: 'ready' }, 'statusbar__update-progress', '✓ Restarting…', undefined, null],
    [
      { kind: 'error', message: 'Update refused: the package does not match its signature' },
      'statusbar__update-btn statusbar__update-btn--error',
      '⚠ Update failed',
      'Update refused: the package does not match its signature',
      'check',
    ],
  ])('%j', (state, className, text, title, action) => {
    expect(indicatorView(state)).toEqual({ className, text, title, action });
  });

  it('rounds the percentage and has none without a total', () => {
    expect(downloadPercent(1, 8)).toBe(13);
    expect(downloadPercent(200, 200)).toBe(100);
    expect(downloadPercent(10, null)).toBeNull();
    expect(downloadPercent(10, 0)).toBeNull();
  });
});

describe('checking for updates', () => {
  it('ends up to date; only a manual check says so in a notification', async () => {
    for (const silent of [true, false]) {
      const f = fixture();
      await checkForUpdates(f.set, silent, f.services);
      expect(f.states).toEqual([{ kind: 'checking' }, { kind: 'uptodate' }]);
      expect(f.notes).toEqual(silent ? [] : [['Dravo is up to date', 'You are running the latest version.']]);
    }
  });

  it('announces a found update even in the silent check', async () => {
    const f = fixture({ check: async () => UPDATE });
    await checkForUpdates(f.set, true, f.services);
    expect(f.states.at(-1)).toEqual({ kind: 'available', update: UPDATE });
    expect(f.notes).toEqual([['Dravo 0.4.0 available', 'Click the update button in Dravo to download and install.']]);
  });

  it('shows a failure with its message; only a manual check notifies it', async () => {
    for (const [silent, failure] of [
      [true, 'Cannot reach the update feed: timed out'],
      [false, new Error('The update server answered 404 Not Found for the update manifest')],
    ] as const) {
      const f = fixture({ check: () => Promise.reject(failure) });
      await checkForUpdates(f.set, silent, f.services);
      const message = failure instanceof Error ? failure.message : failure;
      expect(f.states.at(-1)).toEqual({ kind: 'error', message });
      expect(f.notes).toEqual(silent ? [] : [['Update check failed', message]]);
      expect(console.error).toHaveBeenCalledWith('Update check failed:', failure);
    }
  });
});

describe('installing an update', () => {
  const progress = (events: UpdateProgress[]) => async (_v: string, on: (p: UpdateProgress) => void) => {
    for (const e of events) on(e);
  };

  it('counts the download, is ready when it finishes, notifies and restarts', async () => {
    const f = fixture({
      install: progress([
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Finished', data: {} },
      ]),
    });
    await installAndRestart(f.set, UPDATE, f.services);
    expect(f.states.map((s) => indicatorView(s).text)).toEqual([
      '⏳ Downloading…',
      '⏳ Downloading 0%',
      '⏳ Downloading 25%',
      '⏳ Downloading 100%',
      '✓ Restarting…',
    ]);
    expect(f.notes).toEqual([['Dravo 0.4.0 installed', 'Restarting to apply the update…']]);
    expect(f.restart).toHaveBeenCalledOnce();
  });

  it('without a known size shows no percentage', async () => {
    const f = fixture({
      install: progress([
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 4096 } },
      ]),
    });
    await installAndRestart(f.set, UPDATE, f.services);
    expect(f.states.slice(0, 3).map((s) => indicatorView(s).text)).toEqual([
      '⏳ Downloading…',
      '⏳ Downloading…',
      '⏳ Downloading…',
    ]);
    // The install answered without a Finished event: still ready before the restart.
    expect(f.states.at(-1)).toEqual({ kind: 'ready' });
  });

  it('a refused package ends in the error state with a notification and no restart', async () => {
    const refusal = 'Update refused: the package does not match its signature';
    const f = fixture({
      install: async (_v, on) => {
        on({ event: 'Started', data: { contentLength: 10 } });
        on({ event: 'Finished', data: {} });
        throw refusal;
      },
    });
    await installAndRestart(f.set, UPDATE, f.services);
    expect(f.states.at(-2)).toEqual({ kind: 'ready' });
    expect(f.states.at(-1)).toEqual({ kind: 'error', message: refusal });
    expect(f.notes).toEqual([['Update install failed', refusal]]);
    expect(f.restart).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('Update install failed:', refusal);
  });

  it('a failed restart is an install failure too', async () => {
    const f = fixture({ restart: vi.fn(() => Promise.reject('Cannot restart the program')) });
    await installAndRestart(f.set, UPDATE, f.services);
    expect(f.states.at(-1)).toEqual({ kind: 'error', message: 'Cannot restart the program' });
    expect(f.notes.at(-1)).toEqual(['Update install failed', 'Cannot restart the program']);
  });
});

describe('progress events from the shell', () => {
  it('reach the install under way; one that comes after its answer is dropped, not kept for the next', async () => {
    resetEvents();
    let answer: () => void = () => {};
    const restore = setPoster(
      (_h, body) =>
        new Promise((done) => {
          const { name } = JSON.parse(body) as { name: string };
          if (name === 'updater.install') answer = () => done(JSON.stringify({ ok: true, value: null }));
          else done(JSON.stringify({ ok: true, value: null }));
        }),
    );
    try {
      const first: UpdateProgress[] = [];
      const installing = shellServices.install('0.4.0', (p) => first.push(p));
      await Promise.resolve();
      dispatchEvent(UPDATE_PROGRESS, { event: 'Started', data: { contentLength: 10 } });
      dispatchEvent(UPDATE_PROGRESS, { event: 'Progress', data: { chunkLength: 10 } });
      answer();
      await installing;
      dispatchEvent(UPDATE_PROGRESS, { event: 'Progress', data: { chunkLength: 99 } });
      expect(first.map((p) => p.event)).toEqual(['Started', 'Progress']);

      const second: UpdateProgress[] = [];
      const again = shellServices.install('0.4.0', (p) => second.push(p));
      await Promise.resolve();
      answer();
      await again;
      expect(second).toEqual([]);
    } finally {
      setPoster(restore);
      resetEvents();
    }
  });
});
