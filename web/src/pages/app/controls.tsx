// Small controls the three sections share.
import type { ReactNode } from "react";

export function SectionTitle({ children }: { children: ReactNode }) {
  return (
    <h1 className="settings__title">
      <img src="/zibo.png" alt="" width={34} height={34} />
      {children}
    </h1>
  );
}

export function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="group">
      <h2 className="group__title">{title}</h2>
      {children}
    </section>
  );
}

export function RowLabel({ label, hint }: { label: ReactNode; hint?: ReactNode }) {
  return (
    <div className="row__label">
      {label}
      {hint !== undefined && hint !== null && hint !== "" && <small>{hint}</small>}
    </div>
  );
}

export interface SwitchProps {
  checked: boolean;
  label: string;
  onToggle: () => void;
  disabled?: boolean;
  className?: string;
}

export function Switch({ checked, label, onToggle, disabled = false, className }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className={className ? `switch ${className}` : "switch"}
      aria-checked={checked ? "true" : "false"}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    />
  );
}

export interface Choice<T> {
  value: T;
  label: string;
}

export interface SegmentedProps<T> {
  label: string;
  choices: readonly Choice<T>[];
  value: T;
  onChoose: (value: T) => void;
  disabled?: boolean;
  className?: string;
}

export function Segmented<T extends string>({ label, choices, value, onChoose, disabled = false, className }: SegmentedProps<T>) {
  return (
    <div role="radiogroup" aria-label={label} className={className ? `segmented ${className}` : "segmented"}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          role="radio"
          className="segmented__option"
          aria-checked={choice.value === value ? "true" : "false"}
          disabled={disabled}
          onClick={() => onChoose(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
