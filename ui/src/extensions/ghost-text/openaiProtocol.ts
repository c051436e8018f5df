// OpenAI, xAI and every compatible endpoint go through the OpenAI client library, loaded the
// first time a suggestion is asked for. One client is kept and reused until the provider, the
// key or the base address changes.
import type OpenAI from 'openai';
import type { Prompt } from './prompts';
import { errorMessageFrom, ProviderError } from './providerError';

export interface OpenAiRequest {
  provider: string;
  apiKey: string;
  baseURL: string;
  model: string;
  prompt: Prompt;
  signal: AbortSignal;
}

let cached: { id: string; client: OpenAI } | null = null;
let library: Promise<typeof import('openai')> | null = null;

function loadLibrary(): Promise<typeof import('openai')> {
  library ??= import('openai').catch((err: unknown) => {
    library = null;
    throw err;
  });
  return library;
}

async function clientFor(provider: string, apiKey: string, baseURL: string): Promise<OpenAI> {
  const id = [provider, apiKey, baseURL].join('::');
  const { default: OpenAIClient } = await loadLibrary();
  if (cached?.id !== id) {
    // The key is the user's own and the requests go straight to their provider.
    cached = { id, client: new OpenAIClient({ apiKey, baseURL, dangerouslyAllowBrowser: true }) };
  }
  return cached.client;
}

/** Models of the GPT-5 family answer through the Responses API. */
export function usesResponsesApi(provider: string, model: string): boolean {
  return provider === 'openai' && model.toLowerCase().startsWith('gpt-5');
}

async function createResponse(client: OpenAI, { model, prompt, signal }: OpenAiRequest): Promise<string> {
  const response = await client.responses.create({ model, instructions: prompt.system, input: prompt.user }, { signal });
  const output: unknown[] = Array.isArray(response?.output) ? response.output : [];
  return output
    .flatMap((item) => {
      const message = item as { type?: unknown; content?: unknown };
      return message.type === 'message' && Array.isArray(message.content) ? (message.content as unknown[]) : [];
    })
    .map((part) => {
      const p = part as { type?: unknown; text?: unknown };
      return p.type === 'output_text' && typeof p.text === 'string' ? p.text : '';
    })
    .join('');
}

async function createChatCompletion(client: OpenAI, { model, prompt, signal }: OpenAiRequest): Promise<string> {
  const completion = await client.chat.completions.create(
    {
      model,
      messages: [
        { role: 'system', content: prompt.system },
        { role: 'user', content: prompt.user },
      ],
      max_tokens: prompt.maxTokens,
      temperature: prompt.temperature,
      stream: false,
    },
    { signal },
  );
  const content: unknown = completion?.choices?.[0]?.message?.content;
  return typeof content === 'string' ? content : '';
}

export async function requestOpenAiProtocol(request: OpenAiRequest): Promise<string> {
  const client = await clientFor(request.provider, request.apiKey, request.baseURL);
  try {
    return usesResponsesApi(request.provider, request.model)
      ? await createResponse(client, request)
      : await createChatCompletion(client, request);
  } catch (err) {
    throw await readable(err);
  }
}

/** A status error of the library becomes one with a short message taken from the error body. */
async function readable(err: unknown): Promise<unknown> {
  const { APIError } = await loadLibrary();
  if (err instanceof APIError && typeof err.status === 'number') {
    return new ProviderError(errorMessageFrom({ error: err.error }, err.status), err.status);
  }
  return err;
}
