// Every provider's request against a local server that checks it as the real API would and
// answers in the API's own shapes, errors included.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiProviderKey } from '../../stores/aiProviders';
import { startFakeProvider, type Answer, type FakeProviderServer, type RecordedRequest } from '../../../test-support/fakeProviderServer';
import { buildPrompt } from './prompts';
import type { AiSettings, ProviderEndpoints } from './requests';
import { fetchSuggestion } from './suggest';

const KEY = 'sk-test-0123456789-secret';
const context = { before: 'The quick brown fox jumps over the la', after: ' dog.' };
const prompt = buildPrompt(context);

let server: FakeProviderServer;
let endpoints: ProviderEndpoints;
const consoleLines: string[] = [];

beforeAll(async () => {
  server = await startFakeProvider();
  endpoints = {
    openai: `${server.base}/v1`,
    anthropic: `${server.base}/v1/messages`,
    gemini: `${server.base}/v1beta/`,
    xai: `${server.base}/xai/v1`,
  };
});
afterAll(() => server.close());

beforeEach(() => {
  server.requests.length = 0;
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      consoleLines.push(`${level}: ${args.map(String).join(' ')}`);
    });
  }
});
afterEach(() => {
  vi.restoreAllMocks();
  // Whatever happened, the key never reached the console.
  expect(consoleLines.filter((line) => line.includes(KEY))).toEqual([]);
  consoleLines.length = 0;
});

function settings(provider: AiProviderKey, model: string, apiEndpoint = ''): AiSettings {
  return { enabled: true, provider, apiKey: KEY, model, apiEndpoint };
}

async function suggest(s: AiSettings, options: { signal?: AbortSignal; timeoutMs?: number } = {}) {
  const statuses: Array<string | null> = [];
  const text = await fetchSuggestion(s, context, options.signal ?? new AbortController().signal, {
    report: (m) => statuses.push(m),
    endpoints,
    timeoutMs: options.timeoutMs ?? 10_000,
  });
  return { text, statuses };
}

const warnings = () => consoleLines.filter((l) => l.startsWith('warn: [GhostText] API error:'));

const chatBody = (model: string) => ({
  model,
  messages: [
    { role: 'system', content: prompt.system },
    { role: 'user', content: prompt.user },
  ],
  max_tokens: 50,
  temperature: 0.4,
  stream: false,
});
const chatAnswer = (text: string | null) => ({
  id: 'chatcmpl-1',
  object: 'chat.completion',
  created: 1760000000,
  model: 'm',
  choices: [{ index: 0, message: { role: 'assistant', content: text, refusal: null }, finish_reason: 'stop' }],
  usage: { prompt_tokens: 120, completion_tokens: 4, total_tokens: 124 },
});
const bearer = { authorization: `Bearer ${KEY}`, 'content-type': 'application/json' };

interface ProviderCase {
  name: string;
  settings: AiSettings;
  path: string;
  headers: Record<string, string>;
  body: unknown;
  answer: (text: string) => unknown;
}

const cases: ProviderCase[] = [
  {
    name: 'openai, GPT-5 family: Responses API',
    settings: settings('openai', 'GPT-5.4-mini'),
    path: '/v1/responses',
    headers: bearer,
    body: { model: 'GPT-5.4-mini', instructions: prompt.system, input: prompt.user },
    answer: (text) => ({
      id: 'resp_1',
      object: 'response',
      status: 'completed',
      model: 'gpt-5.4-mini',
      output: [
        { id: 'rs_1', type: 'reasoning', summary: [] },
        {
          id: 'msg_1',
          type: 'message',
          role: 'assistant',
          status: 'completed',
          content: [
            { type: 'output_text', text: text.slice(0, 3), annotations: [] },
            { type: 'refusal', refusal: 'ignored' },
            { type: 'output_text', text: text.slice(3), annotations: [] },
          ],
        },
      ],
    }),
  },
  {
    name: 'openai, other models: chat completions',
    settings: settings('openai', 'gpt-4o'),
    path: '/v1/chat/completions',
    headers: bearer,
    body: chatBody('gpt-4o'),
    answer: chatAnswer,
  },
  {
    name: 'xai: chat completions even for a gpt-5 name',
    settings: settings('xai', 'gpt-5-lookalike'),
    path: '/xai/v1/chat/completions',
    headers: bearer,
    body: chatBody('gpt-5-lookalike'),
    answer: chatAnswer,
  },
  {
    name: 'compatible: a full chat-completions address with a trailing slash',
    settings: settings('openai-compatible', 'llama3.2', 'ENDPOINT/compat/v1/chat/completions/'),
    path: '/compat/v1/chat/completions',
    headers: bearer,
    body: chatBody('llama3.2'),
    answer: chatAnswer,
  },
  {
    name: 'anthropic: Messages API with its headers',
    settings: settings('anthropic', 'claude-haiku-4-5'),
    path: '/v1/messages',
    headers: {
      'content-type': 'application/json',
      'x-api-key': KEY,
      'anthropic-version': '2023-06-01',
      'anthropic-dangerous-direct-browser-access': 'true',
    },
    body: {
      model: 'claude-haiku-4-5',
      max_tokens: 50,
      temperature: 0.4,
      system: prompt.system,
      messages: [{ role: 'user', content: prompt.user }],
    },
    answer: (text) => ({
      id: 'msg_01',
      type: 'message',
      role: 'assistant',
      model: 'claude-haiku-4-5',
      content: [
        { type: 'thinking', thinking: 'ignored', signature: 'x' },
        { type: 'text', text },
        { type: 'text', text: 'second block ignored' },
      ],
      stop_reason: 'end_turn',
      usage: { input_tokens: 100, output_tokens: 5 },
    }),
  },
  {
    name: 'gemini: generateContent with the key in a header',
    settings: settings('gemini', 'gemini-3.5-flash'),
    path: '/v1beta/models/gemini-3.5-flash:generateContent',
    headers: { 'content-type': 'application/json', 'x-goog-api-key': KEY },
    body: {
      systemInstruction: { parts: [{ text: prompt.system }] },
      contents: [{ role: 'user', parts: [{ text: prompt.user }] }],
      generationConfig: { maxOutputTokens: 50, temperature: 0.4 },
    },
    answer: (text) => ({
      candidates: [
        {
          content: { role: 'model', parts: [{ text: text.slice(0, 4) }, { thought: true }, { text: text.slice(4) }] },
          finishReason: 'STOP',
        },
        { content: { parts: [{ text: 'other candidate ignored' }] } },
      ],
      usageMetadata: { promptTokenCount: 100, candidatesTokenCount: 5 },
    }),
  },
];

const withServer = (s: AiSettings): AiSettings => ({ ...s, apiEndpoint: s.apiEndpoint.replace('ENDPOINT', server.base) });

function expectRequest(request: RecordedRequest, c: ProviderCase) {
  expect(request.method).toBe('POST');
  expect(request.path).toBe(c.path);
  for (const [name, value] of Object.entries(c.headers)) expect(request.headers[name], name).toBe(value);
  expect(request.body).toEqual(c.body);
  // The key travels in its header only.
  expect(request.path).not.toContain(KEY);
  const keyHeaders = Object.entries(request.headers).filter(([, v]) => String(v).includes(KEY)).map(([k]) => k);
  expect(keyHeaders).toEqual(Object.keys(c.headers).filter((h) => String(c.headers[h]).includes(KEY)));
}

describe.each(cases)('$name', (c) => {
  it('sends the exact request and shows the answer, trimmed; the status is cleared', async () => {
    server.handle = () => ({ body: c.answer('  zy dog slept.\n') });
    const { text, statuses } = await suggest(withServer(c.settings));
    expect(server.requests).toHaveLength(1);
    expectRequest(server.requests[0], c);
    expect(text).toBe('zy dog slept.');
    expect(statuses).toEqual([null, null]);
    expect(warnings()).toEqual([]);
  });

  it('takes the word being typed off an answer that repeats it', async () => {
    server.handle = () => ({ body: c.answer('LAzy dog') });
    expect((await suggest(withServer(c.settings))).text).toBe('zy dog');
  });

  it('reports an empty answer as no suggestion', async () => {
    server.handle = () => ({ body: c.answer('   ') });
    const { text, statuses } = await suggest(withServer(c.settings));
    expect(text).toBeNull();
    expect(statuses).toEqual([null, `AI returned no suggestion for ${c.settings.model}`]);
  });

  it('is aborted silently when typing supersedes it while the answer is slow', async () => {
    let release = () => {};
    server.handle = () => ({ body: c.answer('late'), after: new Promise<void>((r) => (release = r)) });
    const typing = new AbortController();
    const pending = suggest(withServer(c.settings), { signal: typing.signal });
    const request = await server.nextRequest(0);
    typing.abort();
    const { text, statuses } = await pending;
    await request.closedEarly;
    release();
    expect(text).toBeNull();
    expect(statuses).toEqual([null]);
    expect(warnings()).toEqual([]);
  });

  it('gives up on a server that never answers, with the failure message and no code', async () => {
    server.handle = () => ({ after: 'never' });
    const { text, statuses } = await suggest(withServer(c.settings), { timeoutMs: 300 });
    expect(text).toBeNull();
    expect(statuses).toEqual([null, `AI request failed for ${c.settings.model}`]);
    expect(warnings()).toEqual(['warn: [GhostText] API error: No answer within 0.3 s']);
    expect(server.requests).toHaveLength(1);
  });
});

describe('provider errors', () => {
  const errorCases: Array<{ name: string; settings: AiSettings; answer: Answer; status: string; warning: string }> = [
    {
      name: 'openai 401 with its error object',
      settings: settings('openai', 'gpt-4o'),
      answer: {
        status: 401,
        body: { error: { message: 'Incorrect API key provided: sk-test***cret.', type: 'invalid_request_error', param: null, code: 'invalid_api_key' } },
      },
      status: 'AI request failed (401) for gpt-4o',
      warning: 'Incorrect API key provided: sk-test***cret.',
    },
    {
      name: 'openai Responses 400',
      settings: settings('openai', 'gpt-5.4-mini'),
      answer: { status: 400, body: { error: { message: "Unsupported parameter: 'temperature'.", type: 'invalid_request_error' } } },
      status: 'AI request failed (400) for gpt-5.4-mini',
      warning: "Unsupported parameter: 'temperature'.",
    },
    {
      name: 'compatible proxy answering an HTML page',
      settings: settings('openai-compatible', 'llama3.2', 'ENDPOINT/v1'),
      answer: { status: 404, body: '<html><body><h1>404 Not Found</h1></body></html>' },
      status: 'AI request failed (404) for llama3.2',
      warning: 'HTTP 404',
    },
    {
      name: 'compatible server with the error as plain text that echoes the key',
      settings: settings('openai-compatible', 'llama3.2', 'ENDPOINT/v1'),
      answer: { status: 403, body: { error: `key ${KEY} is not allowed` } },
      status: 'AI request failed (403) for llama3.2',
      warning: 'key [key] is not allowed',
    },
    {
      name: 'anthropic overloaded',
      settings: settings('anthropic', 'claude-haiku-4-5'),
      answer: { status: 529, body: { type: 'error', error: { type: 'overloaded_error', message: 'Overloaded' } } },
      status: 'AI request failed (529) for claude-haiku-4-5',
      warning: 'Overloaded',
    },
    {
      name: 'gemini unknown model',
      settings: settings('gemini', 'gemini-9'),
      answer: {
        status: 404,
        body: { error: { code: 404, message: 'models/gemini-9 is not found for API version v1beta.', status: 'NOT_FOUND' } },
      },
      status: 'AI request failed (404) for gemini-9',
      warning: 'models/gemini-9 is not found for API version v1beta.',
    },
    {
      name: 'gemini error body without a message',
      settings: settings('gemini', 'gemini-3.5-flash'),
      answer: { status: 500, body: { details: [] } },
      status: 'AI request failed (500) for gemini-3.5-flash',
      warning: 'HTTP 500',
    },
    {
      name: 'anthropic success answer that is not JSON',
      settings: settings('anthropic', 'claude-haiku-4-5'),
      answer: { status: 200, body: 'not json' },
      status: 'AI request failed for claude-haiku-4-5',
      warning: '',
    },
  ];

  it.each(errorCases)('$name', async ({ settings: s, answer, status, warning }) => {
    server.handle = () => ({ ...answer, headers: { 'x-should-retry': 'false' } });
    const { text, statuses } = await suggest(withServer(s));
    expect(text).toBeNull();
    expect(statuses).toEqual([null, status]);
    expect(warnings()).toHaveLength(1);
    if (warning) expect(warnings()[0]).toBe(`warn: [GhostText] API error: ${warning}`);
    // A short readable line, never the raw body.
    expect(warnings()[0]).not.toMatch(/[{}<>]/);
  });

  it.each([
    ['anthropic', settings('anthropic', 'claude-haiku-4-5')],
    ['compatible', settings('openai-compatible', 'm', 'http://127.0.0.1:1/v1')],
  ])('a network failure (%s) gives the failure message without a code', async (_name, s) => {
    const unreachable = { ...endpoints, anthropic: 'http://127.0.0.1:1/v1/messages' };
    const statuses: Array<string | null> = [];
    const text = await fetchSuggestion(s, context, new AbortController().signal, {
      report: (m) => statuses.push(m),
      endpoints: unreachable,
      timeoutMs: 15_000,
    });
    expect(text).toBeNull();
    expect(statuses).toEqual([null, `AI request failed for ${s.model}`]);
  }, 20_000);
});

describe('guards and the client cache', () => {
  it.each([
    ['no key', { ...settings('openai', 'gpt-4o'), apiKey: '' }],
    ['compatible without endpoint', settings('openai-compatible', 'm', '')],
    ['compatible with only a slash', settings('openai-compatible', 'm', ' / ')],
  ])('%s: no request and no message', async (_name, s) => {
    const { text, statuses } = await suggest(s);
    expect(text).toBeNull();
    expect(statuses).toEqual([]);
    expect(server.requests).toHaveLength(0);
  });

  it('the four fixed providers ignore the endpoint setting', async () => {
    server.handle = () => ({ body: chatAnswer('ok') });
    await suggest({ ...settings('xai', 'grok-4.3'), apiEndpoint: 'https://elsewhere.invalid/v1' });
    expect(server.requests[0].path).toBe('/xai/v1/chat/completions');
  });

  it('a changed key or address makes a new client with the new key', async () => {
    server.handle = () => ({ body: chatAnswer('ok') });
    const base = withServer(settings('openai-compatible', 'm', 'ENDPOINT/a/v1'));
    await suggest(base);
    await suggest({ ...base, apiKey: 'sk-other' });
    await suggest({ ...base, apiKey: 'sk-other', apiEndpoint: `${server.base}/b/v1` });
    await suggest(base);
    expect(server.requests.map((r) => [r.path, r.headers.authorization])).toEqual([
      ['/a/v1/chat/completions', `Bearer ${KEY}`],
      ['/a/v1/chat/completions', 'Bearer sk-other'],
      ['/b/v1/chat/completions', 'Bearer sk-other'],
      ['/a/v1/chat/completions', `Bearer ${KEY}`],
    ]);
  });
});
