// A stand-in for the providers' APIs on loopback, for tests: records every request and answers
// with whatever the test's handler says, after a delay or never.
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: unknown;
  /** Resolves when the client went away before the answer was complete. */
  closedEarly: Promise<void>;
}

export interface Answer {
  status?: number;
  headers?: Record<string, string>;
  /** An object is sent as JSON; a string as it is. */
  body?: unknown;
  /** Answer only once this resolves; `'never'` keeps the request open until the server stops. */
  after?: Promise<void> | 'never';
}

export type Handler = (request: RecordedRequest) => Answer;

export interface FakeProviderServer {
  base: string;
  requests: RecordedRequest[];
  handle: Handler;
  /** Resolves with the next request that arrives (or the one that already did, at `index`). */
  nextRequest: (index?: number) => Promise<RecordedRequest>;
  close: () => Promise<void>;
}

function parse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function send(res: ServerResponse, answer: Answer): void {
  const json = typeof answer.body !== 'string';
  res.writeHead(answer.status ?? 200, {
    'content-type': json ? 'application/json' : 'text/html',
    ...answer.headers,
  });
  res.end(json ? JSON.stringify(answer.body ?? {}) : answer.body);
}

export async function startFakeProvider(): Promise<FakeProviderServer> {
  const requests: RecordedRequest[] = [];
  const waiters: Array<() => void> = [];
  const open = new Set<ServerResponse>();
  const fake = { handle: (() => ({ status: 500, body: { error: { message: 'no handler' } } })) as Handler };
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const closedEarly = new Promise<void>((resolve) => res.on('close', () => !res.writableFinished && resolve()));
      const request: RecordedRequest = {
        method: req.method ?? '',
        path: req.url ?? '',
        headers: req.headers,
        body: parse(Buffer.concat(chunks).toString('utf8')),
        closedEarly,
      };
      requests.push(request);
      waiters.splice(0).forEach((wake) => wake());
      const answer = fake.handle(request);
      if (answer.after === 'never') {
        open.add(res);
        return;
      }
      void Promise.resolve(answer.after).then(() => {
        if (!res.destroyed) send(res, answer);
      });
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  const nextRequest = async (index = requests.length): Promise<RecordedRequest> => {
    while (requests.length <= index) await new Promise<void>((wake) => waiters.push(wake));
    return requests[index];
  };
  const close = () =>
    new Promise<void>((resolve) => {
      open.forEach((res) => res.destroy());
      server.closeAllConnections();
      server.close(() => resolve());
    });

  return Object.assign(fake, { base: `http://127.0.0.1:${port}`, requests, nextRequest, close });
}
