// Web Audio and fetch stand-ins for the sound tests. A "sound file" is just text: its bytes decode
// to a buffer named after that text, and text starting with "broken" fails to decode.
import { vi } from "vitest";

export class FakeAudioBuffer {
  constructor(readonly name: string) {}
}

export class FakeSource {
  buffer: FakeAudioBuffer | null = null;
  onended: (() => void) | null = null;
  started_at: number | null = null;
  stopped = false;
  connected = false;

  constructor(
    private readonly audio: FakeAudio,
    readonly context: FakeAudioContext,
  ) {}

  connect(): void {
    this.connected = true;
  }

  start(when = 0): void {
    this.started_at = when;
    this.audio.started.push(this);
  }

  stop(): void {
    if (this.audio.stop_fails) throw new Error("stop refused");
    this.stopped = true;
    this.onended?.();
  }

  /** The sound plays to its end. */
  finish(): void {
    this.onended?.();
  }

  get name(): string | undefined {
    return this.buffer?.name;
  }
}

export class FakeAudioContext extends EventTarget {
  state: AudioContextState;
  currentTime: number;
  readonly destination = {};

  /** Whether a sound server ran when the context was made: it plays through no other. */
  readonly has_server: boolean;

  constructor(private readonly audio: FakeAudio) {
    super();
    this.state = audio.initial_state;
    this.currentTime = audio.initial_time;
    this.has_server = audio.server;
    audio.contexts.push(this);
  }

  resume(): Promise<void> {
    if (this.audio.resume_fails) return Promise.reject(new Error("audio is blocked"));
    this.set_state("running");
    return Promise.resolve();
  }

  close(): Promise<void> {
    this.audio.closes += 1;
    this.set_state("closed");
    return Promise.resolve();
  }

  suspend(): Promise<void> {
    this.audio.suspends += 1;
    this.set_state("suspended");
    return Promise.resolve();
  }

  set_state(state: AudioContextState): void {
    if (this.state === state) return;
    this.state = state;
    this.dispatchEvent(new Event("statechange"));
  }

  decodeAudioData(bytes: ArrayBuffer): Promise<FakeAudioBuffer> {
    return this.audio.decode(bytes);
  }

  createBufferSource(): FakeSource {
    return new FakeSource(this.audio, this);
  }
}

/** Decodes without an audio output; `audio.offline` counts the ones made. */
export class FakeOfflineAudioContext {
  constructor(
    private readonly audio: FakeAudio,
    readonly channels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    audio.offline.push(this);
  }

  decodeAudioData(bytes: ArrayBuffer): Promise<FakeAudioBuffer> {
    return this.audio.decode(bytes);
  }
}

function data_url_bytes(url: string): Uint8Array {
  const comma = url.indexOf(",");
  const meta = url.slice(5, comma);
  const body = url.slice(comma + 1);
  return meta.endsWith(";base64")
    ? Uint8Array.from(atob(body), (c) => c.charCodeAt(0))
    : new TextEncoder().encode(decodeURIComponent(body));
}

export class FakeAudio {
  /** Live contexts, each with an audio output. */
  readonly contexts: FakeAudioContext[] = [];
  readonly offline: FakeOfflineAudioContext[] = [];
  readonly started: FakeSource[] = [];
  /** Served files: URL -> body text, or an HTTP status for a failed response. */
  readonly files = new Map<string, string | number>([
    ["/click.wav", "click"],
    ["/default.mp3", "chime"],
  ]);
  initial_state: AudioContextState = "running";
  initial_time = 0;
  resume_fails = false;
  stop_fails = false;
  decodes = 0;
  suspends = 0;
  closes = 0;
  /** A sound server runs: contexts made from now on reach it. */
  server = true;
  fetches: string[] = [];

  /** Replaces AudioContext and fetch for the current test. */
  install(): this {
    const audio = this;
    vi.stubGlobal(
      "AudioContext",
      class extends FakeAudioContext {
        constructor() {
          super(audio);
        }
      },
    );
    vi.stubGlobal(
      "OfflineAudioContext",
      class extends FakeOfflineAudioContext {
        constructor(channels: number, length: number, rate: number) {
          super(audio, channels, length, rate);
        }
      },
    );
    vi.stubGlobal("fetch", (input: string) => this.fetch(String(input)));
    return this;
  }

  decode(bytes: ArrayBuffer): Promise<FakeAudioBuffer> {
    this.decodes += 1;
    const text = new TextDecoder().decode(bytes);
    if (text.startsWith("broken")) return Promise.reject(new Error("EncodingError: unable to decode audio data"));
    return Promise.resolve(new FakeAudioBuffer(text));
  }

  get context(): FakeAudioContext | undefined {
    return this.contexts[0];
  }

  played(): (string | undefined)[] {
    return this.started.map((source) => source.name);
  }

  /** What came out of a sound server. */
  heard(): (string | undefined)[] {
    return this.started.filter((source) => source.context.has_server).map((source) => source.name);
  }

  data_url(text: string): string {
    return `data:audio/mpeg;base64,${btoa(text)}`;
  }

  private async fetch(url: string): Promise<Response> {
    this.fetches.push(url);
    let body: Uint8Array | null = null;
    let status = 200;
    if (url.startsWith("data:")) body = data_url_bytes(url);
    else {
      const file = this.files.get(url);
      if (typeof file === "string") body = new TextEncoder().encode(file);
      else status = file ?? 404;
    }
    const bytes = body ?? new Uint8Array();
    return {
      ok: status >= 200 && status < 300,
      status,
      arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
    } as Response;
  }
}
