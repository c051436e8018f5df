import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageMessage, WorkerMessage } from './exportWorker';

/** A stand-in for the page's Worker: records what it is sent, and answers when told to. */
class FakeWorker {
  static made: FakeWorker[] = [];
  sent: PageMessage[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<WorkerMessage>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  constructor() {
    FakeWorker.made.push(this);
  }
  transferred: unknown[][] = [];
  postMessage(message: PageMessage, transfer: unknown[] = []) {
    this.sent.push(message);
    this.transferred.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  answer(message: WorkerMessage) {
    this.onmessage?.({ data: message } as MessageEvent<WorkerMessage>);
  }
  fail() {
    this.onerror?.({ message: 'boom', preventDefault() {} } as ErrorEvent);
  }
}

const job = { kind: 'html' as const, markdown: '# Note\n', library: [], pictures: new Map() };
const done = { type: 'done' as const, result: { kind: 'html' as const, chunks: ['<h1>Note</h1>'] } };

describe('the export worker', () => {
  beforeEach(() => {
    vi.resetModules();
    vi.useFakeTimers();
    FakeWorker.made = [];
    vi.stubGlobal('Worker', FakeWorker);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('runs the job in the spare started when the menu opened, then keeps a fresh spare for a while', async () => {
    const { runExportJob, warmExportWorker, SPARE_WORKER_MS } = await import('./exportJob');
    warmExportWorker();
    warmExportWorker();
    expect(FakeWorker.made).toHaveLength(1);
    const [spare] = FakeWorker.made;
    expect(spare.sent).toEqual([{ type: 'warm' }]);

    const running = runExportJob(job);
    expect(FakeWorker.made).toHaveLength(1);
    expect(spare.sent[1]).toEqual({ type: 'job', job });
    spare.answer({ type: 'started' });
    spare.answer(done);
    await expect(running).resolves.toEqual(done.result);
    // The worker that held the note ends with the job; a new, empty one waits for the next.
    expect(spare.terminated).toBe(true);
    expect(FakeWorker.made).toHaveLength(2);
    const next = FakeWorker.made[1];
    vi.advanceTimersByTime(SPARE_WORKER_MS);
    expect(next.terminated).toBe(true);
  });

  it('converts on the page when the worker cannot load, but never runs a job twice', async () => {
    const { runExportJob } = await import('./exportJob');
    const unloaded = runExportJob(job);
    FakeWorker.made[0].fail();
    await expect(unloaded).resolves.toMatchObject({ kind: 'html' });

    // Once the worker has taken the job, a failure is the export's failure.
    const taken = runExportJob(job);
    const worker = FakeWorker.made.at(-1)!;
    worker.answer({ type: 'started' });
    worker.fail();
    await expect(taken).rejects.toThrow(/boom/);
  });

  it('hands the diagrams the page drew to the worker when it asks, their bitmaps moved, not copied', async () => {
    const { runExportJob } = await import('./exportJob');
    const bitmap = { close: vi.fn() } as unknown as ImageBitmap;
    const drawings = [
      { key: 'A', drawn: { image: bitmap, width: 100, height: 50 } },
      { key: 'broken', drawn: null },
    ];
    const running = runExportJob({ kind: 'docx', markdown: '# Note\n', library: [] }, { drawings: async () => drawings });
    const worker = FakeWorker.made.at(-1)!;
    worker.answer({ type: 'started' });
    worker.answer({ type: 'diagrams' });
    await vi.waitFor(() => expect(worker.sent.at(-1)).toEqual({ type: 'diagrams', drawings }));
    expect(worker.transferred.at(-1)).toEqual([bitmap]);
    worker.answer({ type: 'done', result: { kind: 'docx', bytes: new Uint8Array([1]) } });
    await expect(running).resolves.toEqual({ kind: 'docx', bytes: new Uint8Array([1]) });
  });
});
