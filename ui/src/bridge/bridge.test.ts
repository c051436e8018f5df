import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from './commands';
import { dispatchEvent, listen, resetEvents } from './events';
import { setPoster, type Poster } from './transport';

describe('invoke', () => {
  let restore: Poster | undefined;
  afterEach(() => {
    if (restore) setPoster(restore);
  });

  it('sends the command and its arguments as one JSON text and unwraps the result', async () => {
    const sent: Array<[string, string]> = [];
    restore = setPoster(async (handler, body) => {
      sent.push([handler, body]);
      return JSON.stringify({ ok: true, value: 'text' });
    });
    await expect(invoke('read_file', { path: '/v/a.md' })).resolves.toBe('text');
    expect(sent).toEqual([['dravo', '{"cmd":"read_file","args":{"path":"/v/a.md"}}']]);
  });

  it('rejects with the plain message string of a failed command', async () => {
    restore = setPoster(async () => JSON.stringify({ ok: false, error: "Failed to read file '/x': gone" }));
    await expect(invoke('read_file', { path: '/x' })).rejects.toBe("Failed to read file '/x': gone");
  });

  it('rejects with a string when the shell cannot be reached', async () => {
    restore = setPoster(() => Promise.reject(new Error('no shell')));
    await expect(invoke('unwatch_vault', {})).rejects.toBe('no shell');
  });
});

describe('listen', () => {
  afterEach(() => resetEvents());

  it('delivers to every listener until it unsubscribes', () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = listen('md-changed', (p) => a.push(p));
    listen('md-changed', (p) => b.push(p));
    dispatchEvent('md-changed', ['/v/a.md']);
    stopA();
    dispatchEvent('md-changed', ['/v/b.md']);
    expect(a).toEqual([['/v/a.md']]);
    expect(b).toEqual([['/v/a.md'], ['/v/b.md']]);
  });

  it('keeps an event that arrives before anyone listens and hands it to the first listener', () => {
    dispatchEvent('open-file', '/notes/a.md');
    const got: unknown[] = [];
    listen('open-file', (p) => got.push(p));
    listen('open-file', (p) => got.push(`second:${String(p)}`));
    expect(got).toEqual(['/notes/a.md']);
  });

  it('a throwing listener does not stop the others', () => {
    const got: unknown[] = [];
    listen('vault-changed', () => {
      throw new Error('boom');
    });
    listen('vault-changed', (p) => got.push(p));
    const original = console.error;
    console.error = () => {};
    try {
      dispatchEvent('vault-changed', null);
    } finally {
      console.error = original;
    }
    expect(got).toEqual([null]);
  });
});
